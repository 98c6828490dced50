#pragma once
// Lit solid shapes in OpenGL 3.3 core: unit boxes, spheres, open cylinders and flat discs
// placed by a model matrix, each in one colour. Opaque shapes are drawn first, near to far,
// translucent ones after, far to near, without writing depth.
#include <vector>

#include "platform/core/Math.h"

namespace pr {

// SmallSphere: a sphere of fewer triangles, for parts that cover a few pixels (eyes).
enum class Mesh { Box, Sphere, Cylinder, SmallSphere, Disc };

struct DrawItem {
  Mesh mesh = Mesh::Box;
  // box: unit cube -0.5..0.5; spheres: radius 1; cylinder: radius 1, y -0.5..0.5; disc: radius 1, at y 0
  glm::mat4 model{1.0f};
  glm::vec4 colour{1.0f};
};

class ShapeRenderer {
 public:
  ShapeRenderer();  // needs a current OpenGL 3.3 context
  ~ShapeRenderer();
  ShapeRenderer(const ShapeRenderer&) = delete;
  ShapeRenderer& operator=(const ShapeRenderer&) = delete;

  void Draw(std::vector<DrawItem>& items, const glm::mat4& view, const glm::mat4& projection, Vec3 eye);

 private:
  struct Buffers {
    unsigned vao = 0, vbo = 0, ibo = 0;
    int count = 0;
  };
  void Upload(Buffers& b, const std::vector<float>& vertices, const std::vector<unsigned>& indices);
  Buffers meshes_[5];
  unsigned program_ = 0;
  int uModel_ = -1, uNormal_ = -1, uViewProj_ = -1, uColour_ = -1, uLight_ = -1, uEye_ = -1;
};

}  // namespace pr
