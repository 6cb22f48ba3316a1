/*
 * Factory functions for the four boxed value types: each allocates its object with new and calls
 * autorelease on it before returning the pointer.
 */
#include "SGValues.h"

namespace sg2d {

template <typename T, typename V>
static T* createBoxed(V value) {
    auto* object = new T(value);
    object->autorelease();
    return object;
}

SGBool* SGBool::create(bool v) { return createBoxed<SGBool>(v); }
SGInteger* SGInteger::create(int v) { return createBoxed<SGInteger>(v); }
SGFloat* SGFloat::create(float v) { return createBoxed<SGFloat>(v); }
SGDouble* SGDouble::create(double v) { return createBoxed<SGDouble>(v); }

}  // namespace sg2d
