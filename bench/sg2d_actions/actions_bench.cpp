// One action-manager pass over 10,000 nodes, each running a sequence of a move, a fade and a call-back.
// The "allocs/pass" counter counts heap allocations made during the timed passes.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <new>
#include <vector>

#include "SGActionComposite.h"
#include "SGActionInstants.h"
#include "SGActionManager.h"
#include "SGActionProperty.h"
#include "SGAutoreleasePool.h"
#include "SGDirector.h"

namespace {

bool g_counting = false;
long g_allocations = 0;

}  // namespace

// The counting operator new hands out malloc memory, so free is the matching release; GCC cannot see that.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    if (g_counting) ++g_allocations;
    if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using namespace sg2d;

constexpr int kNodes = 10000;
constexpr float kFrame = 1.f / 60.f;

class Counter : public SGObject {
public:
    void hit(SGNode*) { ++hits; }
    long hits = 0;
};

struct World {
    World() {
        sgRegisterActionManager();
        manager = static_cast<SGActionManager*>(SGDirector::sharedDirector()->getActionManager());
        counter = new Counter();
        nodes.reserve(kNodes);
        for (int i = 0; i < kNodes; ++i) {
            auto* node = new SGNodeRGBA();
            node->init();
            nodes.push_back(node);
        }
    }
    SGFiniteTimeAction* sequence() {
        return SGSequence::create(SGMoveBy::create(1.f, SGPoint(100, 50)), SGFadeTo::create(1.f, 0),
                                  SGCallFuncN::create(counter, callfuncN_selector(Counter::hit)), nullptr);
    }
    void runSequences(bool forever) {
        for (SGNode* node : nodes) {
            node->setPosition(SGPointZero);
            SGAction* action = sequence();
            if (forever) action = SGRepeatForever::create(static_cast<SGActionInterval*>(action));
            manager->addAction(action, node, false);
        }
        SGPoolManager::sharedPoolManager()->pop();
    }
    void clear() {
        for (SGNode* node : nodes) manager->removeAllActionsFromTarget(node);
    }

    SGActionManager* manager = nullptr;
    Counter* counter = nullptr;
    std::vector<SGNode*> nodes;
};

World& world() {
    static World* w = new World();
    return *w;
}

// The sequences run to their end (a 2 s timeline at 60 passes a second) and are started again, untimed.
void BM_ManagerPass_SequenceLifetime(benchmark::State& state) {
    World& w = world();
    constexpr int kPassesPerRun = 122;
    w.runSequences(false);
    int pass = 0;
    long allocations = 0;
    for (auto _ : state) {
        g_allocations = 0;
        g_counting = true;
        w.manager->update(kFrame);
        g_counting = false;
        allocations += g_allocations;
        if (++pass == kPassesPerRun) {
            state.PauseTiming();
            w.clear();
            w.runSequences(false);
            pass = 0;
            state.ResumeTiming();
        }
    }
    w.clear();
    state.counters["allocs/pass"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
    state.counters["callbacks"] = static_cast<double>(w.counter->hits);
}
BENCHMARK(BM_ManagerPass_SequenceLifetime)->Unit(benchmark::kMicrosecond);

// Every pass is a steady one: the sequences repeat for ever, the call-backs fire each second.
void BM_ManagerPass_Steady(benchmark::State& state) {
    World& w = world();
    w.runSequences(true);
    for (int i = 0; i < 3; ++i) w.manager->update(kFrame);
    long allocations = 0;
    for (auto _ : state) {
        g_allocations = 0;
        g_counting = true;
        w.manager->update(kFrame);
        g_counting = false;
        allocations += g_allocations;
    }
    w.clear();
    state.counters["allocs/pass"] = benchmark::Counter(static_cast<double>(allocations) / state.iterations());
}
BENCHMARK(BM_ManagerPass_Steady)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
