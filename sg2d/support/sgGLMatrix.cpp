/*
 * Keeps one matrix stack per GL-style mode as file-level globals, which the first call that needs
 * them creates with an identity matrix at the base of each. sgmGLMatrixMode points g_current at
 * one stack. Push, pop, load, multiply, translate, rotate and scale then act in place on that
 * stack's top entry. Each stack is a malloc'd array that grows when full and keeps top pointing at
 * its last item. sgmGLFreeAll frees all three and clears the flag, so the next call builds fresh
 * single-identity stacks.
 */
#include "sgGLMatrix.h"

#include <cstdlib>
#include <cstring>

#include "sgLog.h"
#include "sgMacros.h"

namespace sg2d {

namespace {
constexpr int kInitialCapacity = 30;
// Example: the 30th push sets item_count to 30, equal to capacity, so the storage grows to 80
// right after that push.
constexpr int kGrowBy = 50;

sgm_mat4_stack g_modelview;
sgm_mat4_stack g_projection;
sgm_mat4_stack g_texture;
sgm_mat4_stack* g_current = nullptr;
bool g_initialized = false;

// Runs once until sgmGLFreeAll. Afterwards every stack has depth 1 and a non-null top, which the
// callers below dereference without checking.
void lazyInitialize() {
    if (g_initialized) return;
    sgmMat4 identity;
    sgm_mat4_stack_initialize(&g_modelview);
    sgm_mat4_stack_initialize(&g_projection);
    sgm_mat4_stack_initialize(&g_texture);
    g_current = &g_modelview;
    g_initialized = true;
    sgmMat4Identity(&identity);
    sgm_mat4_stack_push(&g_modelview, &identity);
    sgm_mat4_stack_push(&g_projection, &identity);
    sgm_mat4_stack_push(&g_texture, &identity);
}

// Unknown modes give null, and each caller chooses what to do: sgmGLMatrixMode aborts,
// sgmGLGetMatrix leaves pOut untouched and sgmGLStackDepth returns 0.
sgm_mat4_stack* stackForMode(unsigned int mode) {
    switch (mode) {
        case SGM_GL_MODELVIEW: return &g_modelview;
        case SGM_GL_PROJECTION: return &g_projection;
        case SGM_GL_TEXTURE: return &g_texture;
        default: return nullptr;
    }
}

// Right-multiplies the current top by m.
void multiplyTop(const sgmMat4* m) {
    lazyInitialize();
    // The product is top × m, so m acts on vertices before what is already on the top. After
    // Translatef then Scalef, a vertex is scaled first and then translated.
    sgmMat4Multiply(g_current->top, g_current->top, m);
}
}  // namespace

void sgm_mat4_stack_initialize(sgm_mat4_stack* stack) {
    stack->stack = static_cast<sgmMat4*>(std::malloc(sizeof(sgmMat4) * kInitialCapacity));
    stack->capacity = kInitialCapacity;
    stack->item_count = 0;
    stack->top = nullptr;
}

void sgm_mat4_stack_push(sgm_mat4_stack* stack, const sgmMat4* item) {
    // Copy first: item may point into the storage that is about to move.
    const sgmMat4 copy = *item;
    stack->stack[stack->item_count] = copy;
    stack->top = &stack->stack[stack->item_count];
    stack->item_count++;
    // Growing right after the write keeps item_count below capacity between calls, so the write
    // above always has a free slot.
    if (stack->item_count >= stack->capacity) {
        const int capacity = stack->capacity + kGrowBy;
        auto* storage = static_cast<sgmMat4*>(std::malloc(sizeof(sgmMat4) * capacity));
        std::memcpy(storage, stack->stack, sizeof(sgmMat4) * stack->capacity);
        std::free(stack->stack);
        stack->stack = storage;
        stack->capacity = capacity;
        // The old array was freed, so top must be pointed into the new storage.
        stack->top = &stack->stack[stack->item_count - 1];
    }
}

void sgm_mat4_stack_pop(sgm_mat4_stack* stack, sgmMat4* /*pOut*/) {
    SG_FATAL_ASSERT(stack->item_count >= 1, "Cannot pop an empty stack");
    stack->item_count--;
    stack->top = stack->item_count > 0 ? &stack->stack[stack->item_count - 1] : nullptr;
}

void sgm_mat4_stack_release(sgm_mat4_stack* stack) {
    std::free(stack->stack);
    stack->stack = nullptr;
    stack->top = nullptr;
    stack->item_count = 0;
    stack->capacity = 0;
}

void sgmGLMatrixMode(unsigned int mode) {
    lazyInitialize();
    sgm_mat4_stack* stack = stackForMode(mode);
    SG_FATAL_ASSERT(stack != nullptr, "Invalid matrix mode specified");
    g_current = stack;
}

void sgmGLPushMatrix() {
    lazyInitialize();
    sgm_mat4_stack_push(g_current, g_current->top);
}

void sgmGLPopMatrix() {
    SG_FATAL_ASSERT(g_initialized, "Cannot Pop empty matrix stack");
    // Without its base matrix the stack has no top for the next load, multiply or read.
    if (g_current->item_count <= 1) {
        static bool reported = false;  // an unbalanced caller would repeat this every frame
        if (!reported) sgLog("sgmGLPopMatrix: refusing to pop the base matrix of the stack (unbalanced push/pop)");
        reported = true;
        return;
    }
    sgm_mat4_stack_pop(g_current, nullptr);
}

void sgmGLLoadIdentity() {
    lazyInitialize();
    sgmMat4Identity(g_current->top);
}

void sgmGLLoadMatrix(const sgmMat4* pIn) {
    lazyInitialize();
    if (pIn == g_current->top) return;  // loading the top into itself changes nothing
    // sgmMat4Assign aborts when both pointers match, so the early return above also keeps a
    // self-load from stopping the process.
    sgmMat4Assign(g_current->top, pIn);
}

void sgmGLMultMatrix(const sgmMat4* pIn) {
    multiplyTop(pIn);
}

// Reads the stack named by mode rather than the current one, and does not change which stack later
// calls act on.
void sgmGLGetMatrix(unsigned int mode, sgmMat4* pOut) {
    lazyInitialize();
    sgm_mat4_stack* stack = stackForMode(mode);
    if (!stack) return;
    *pOut = *stack->top;
}

void sgmGLTranslatef(float x, float y, float z) {
    sgmMat4 translation;
    sgmMat4Translation(&translation, x, y, z);
    multiplyTop(&translation);
}

void sgmGLRotatef(float angle, float x, float y, float z) {
    const sgmVec3 axis{x, y, z};
    sgmMat4 rotation;
    sgmMat4RotationAxisAngle(&rotation, &axis, sgmDegreesToRadians(angle));
    multiplyTop(&rotation);
}

void sgmGLScalef(float x, float y, float z) {
    sgmMat4 scaling;
    sgmMat4Scaling(&scaling, x, y, z);
    multiplyTop(&scaling);
}

void sgmGLFreeAll() {
    if (!g_initialized) return;
    sgm_mat4_stack_release(&g_modelview);
    sgm_mat4_stack_release(&g_projection);
    sgm_mat4_stack_release(&g_texture);
    g_initialized = false;
    g_current = nullptr;
}

// Does not create the stacks, so it reports 0 before first use rather than the depth 1 they start
// with.
int sgmGLStackDepth(unsigned int mode) {
    if (!g_initialized) return 0;
    sgm_mat4_stack* stack = stackForMode(mode);
    return stack ? stack->item_count : 0;
}

}  // namespace sg2d
