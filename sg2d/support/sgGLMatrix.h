// Matrix stacks shaped after the fixed-function GL calls (no GL is called).
#pragma once

#include "sgMath.h"

namespace sg2d {

constexpr unsigned int SGM_GL_MODELVIEW = 0x1700;
constexpr unsigned int SGM_GL_PROJECTION = 0x1701;
constexpr unsigned int SGM_GL_TEXTURE = 0x1702;

struct sgm_mat4_stack {
    int capacity;
    int item_count;
    sgmMat4* top;
    sgmMat4* stack;
};

// Storage for 30 matrices; grows by 50 whenever a push fills it.
void sgm_mat4_stack_initialize(sgm_mat4_stack* stack);
void sgm_mat4_stack_push(sgm_mat4_stack* stack, const sgmMat4* item);
void sgm_mat4_stack_pop(sgm_mat4_stack* stack, sgmMat4* pOut);
void sgm_mat4_stack_release(sgm_mat4_stack* stack);

// The three stacks are created on first use with one identity each, the model-view stack current.
void sgmGLMatrixMode(unsigned int mode);
void sgmGLPushMatrix();
// Popping the base matrix of a stack is refused: the stack keeps it.
void sgmGLPopMatrix();
void sgmGLLoadIdentity();
void sgmGLLoadMatrix(const sgmMat4* pIn);
void sgmGLMultMatrix(const sgmMat4* pIn);
void sgmGLGetMatrix(unsigned int mode, sgmMat4* pOut);
void sgmGLTranslatef(float x, float y, float z);
void sgmGLRotatef(float angle, float x, float y, float z);
void sgmGLScalef(float x, float y, float z);
void sgmGLFreeAll();

// Number of matrices on the stack of a mode (0 when the stacks do not exist or the mode is unknown).
int sgmGLStackDepth(unsigned int mode);

}  // namespace sg2d
