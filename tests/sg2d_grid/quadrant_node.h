// A node that fills its content rectangle with four flat quadrants (bottom-left red, bottom-right green,
// top-left blue, top-right yellow), drawn with raw GL ES 2.0 through the director's matrix stacks.
#pragma once

#include "vertex_colour_program.h"
#include <GLES2/gl2.h>

#include <utility>

#include "SGGLStateCache.h"
#include "SGNode.h"
#include "sgGLMatrix.h"

namespace sg2d::test {

class QuadrantNode : public SGNode {
public:
    static QuadrantNode* create(const SGSize& size) {
        auto* node = new QuadrantNode();
        if (!node->build()) {
            delete node;
            return nullptr;
        }
        node->setContentSize(size);
        node->autorelease();
        return node;
    }
    ~QuadrantNode() override {
        if (m_program != 0) glStateDeleteProgram(m_program);
    }
    void draw() override {
        sgmMat4 projection, modelview, mvp;
        sgmGLGetMatrix(SGM_GL_PROJECTION, &projection);
        sgmGLGetMatrix(SGM_GL_MODELVIEW, &modelview);
        sgmMat4Multiply(&mvp, &projection, &modelview);
        const float w = m_contentSize.width, h = m_contentSize.height, mx = w / 2, my = h / 2;
        // Four rectangles, two triangles each.
        const float rects[4][4] = {{0, 0, mx, my}, {mx, 0, w, my}, {0, my, mx, h}, {mx, my, w, h}};
        const GLubyte colours[4][4] = {{255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};
        GLfloat positions[4 * 6 * 2];
        GLubyte vertexColours[4 * 6 * 4];
        for (int r = 0; r < 4; ++r) {
            const float x1 = rects[r][0], y1 = rects[r][1], x2 = rects[r][2], y2 = rects[r][3];
            const float corners[6][2] = {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y1}, {x2, y2}, {x1, y2}};
            for (int v = 0; v < 6; ++v) {
                positions[(r * 6 + v) * 2] = corners[v][0];
                positions[(r * 6 + v) * 2 + 1] = corners[v][1];
                for (int c = 0; c < 4; ++c) vertexColours[(r * 6 + v) * 4 + c] = colours[r][c];
            }
        }
        // Through the engine's state cache, so that the grid's own drawing afterwards finds GL as the cache
        // believes it is. The colours are opaque, so the engine's blending leaves them exact.
        glStateUseProgram(m_program);
        glUniformMatrix4fv(glGetUniformLocation(m_program, "u_mvp"), 1, GL_FALSE, mvp.mat);
        glStateEnableVertexAttribs(kVertexAttribFlag_Position | kVertexAttribFlag_Color);
        glVertexAttribPointer(kVertexAttrib_Position, 2, GL_FLOAT, GL_FALSE, 0, positions);
        glVertexAttribPointer(kVertexAttrib_Color, 4, GL_UNSIGNED_BYTE, GL_TRUE, 0, vertexColours);
        glDrawArrays(GL_TRIANGLES, 0, 24);
        draws += 1;
    }

    int draws = 0;

private:
    bool build() {
        m_program = corvane::glfixture::buildVertexColourProgram();
        return m_program != 0;
    }

    GLuint m_program = 0;
};

}  // namespace sg2d::test
