// Boxed values for containers.
#pragma once

#include "SGDataVisitor.h"
#include "SGObject.h"

namespace sg2d {

// Holds its value from construction on, with no setter; acceptVisitor sends the object to the
// visitor's bool handler, so a visitor reaches each boxed type through its own method.
class SGBool : public SGObject {
public:
    // explicit keeps a bare bool from turning into a boxed object by implicit conversion.
    explicit SGBool(bool v) : m_bValue(v) {}
    static SGBool* create(bool v);
    bool getValue() const { return m_bValue; }
    void acceptVisitor(SGDataVisitor& visitor) override { visitor.visitBool(this); }

private:
    bool m_bValue;
};

// Same shape as SGBool, for int; create goes through the shared factory in SGValues.cpp.
class SGInteger : public SGObject {
public:
    explicit SGInteger(int v) : m_nValue(v) {}
    static SGInteger* create(int v);
    int getValue() const { return m_nValue; }
    void acceptVisitor(SGDataVisitor& visitor) override { visitor.visitInteger(this); }

private:
    int m_nValue;
};

// Same shape again, for float.
class SGFloat : public SGObject {
public:
    explicit SGFloat(float v) : m_fValue(v) {}
    static SGFloat* create(float v);
    float getValue() const { return m_fValue; }
    void acceptVisitor(SGDataVisitor& visitor) override { visitor.visitFloat(this); }

private:
    float m_fValue;
};

// Same shape again, for double.
class SGDouble : public SGObject {
public:
    explicit SGDouble(double v) : m_dValue(v) {}
    static SGDouble* create(double v);
    double getValue() const { return m_dValue; }
    void acceptVisitor(SGDataVisitor& visitor) override { visitor.visitDouble(this); }

private:
    double m_dValue;
};

}  // namespace sg2d
