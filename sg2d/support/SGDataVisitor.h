// Visitor over the engine's data objects, and a text dumper built on it.
#pragma once

#include <string>

namespace sg2d {

class SGObject;
class SGBool;
class SGInteger;
class SGFloat;
class SGDouble;
class SGString;
class SGArray;
class SGDictionary;
class SGSet;

class SGDataVisitor {
public:
    virtual ~SGDataVisitor() = default;
    virtual void visitObject(const SGObject* p) = 0;
    virtual void visitBool(const SGBool* p);
    virtual void visitInteger(const SGInteger* p);
    virtual void visitFloat(const SGFloat* p);
    virtual void visitDouble(const SGDouble* p);
    virtual void visitString(const SGString* p);
    virtual void visitArray(const SGArray* p);
    virtual void visitDictionary(const SGDictionary* p);
    virtual void visitSet(const SGSet* p);
};

class SGPrettyPrinter : public SGDataVisitor {
public:
    explicit SGPrettyPrinter(int indentLevel = 0);

    virtual void clear();
    virtual std::string getResult();

    void visitObject(const SGObject* p) override;
    void visitBool(const SGBool* p) override;
    void visitInteger(const SGInteger* p) override;
    void visitFloat(const SGFloat* p) override;
    void visitDouble(const SGDouble* p) override;
    void visitString(const SGString* p) override;
    void visitArray(const SGArray* p) override;
    void visitDictionary(const SGDictionary* p) override;
    void visitSet(const SGSet* p) override;

private:
    void setIndentLevel(int indentLevel);
    // A container's tag line, and the indent for its entries.
    void openContainer(const char* tag);
    void closeContainer(const char* tag);
    // The text of a nested value, printed one level deeper.
    void appendNested(SGObject* object);

    int m_nIndentLevel;
    std::string m_sIndentStr;
    std::string m_sResult;
};

}  // namespace sg2d
