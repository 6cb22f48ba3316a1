// Fixtures shared by the support library tests.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "SGAutoreleasePool.h"
#include "SGObject.h"

namespace sg2d::test {

// A whole file's bytes; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Records its tag into a log when destroyed.
class Tracked : public SGObject {
public:
    Tracked(std::vector<int>* log, int tag) : m_log(log), m_tag(tag) {}
    ~Tracked() override {
        if (m_log) m_log->push_back(m_tag);
    }
    int tag() const { return m_tag; }

private:
    std::vector<int>* m_log;
    int m_tag;
};

// Each test starts and ends with a fresh pool manager.
class PoolTest : public ::testing::Test {
protected:
    void SetUp() override { SGPoolManager::purgePoolManager(); }
    void TearDown() override { SGPoolManager::purgePoolManager(); }
};

}  // namespace sg2d::test
