/*
 * Draws lists of coloured solids with one shader program and five small meshes kept in OpenGL
 * buffers. The constructor compiles the shaders, builds each mesh on the CPU and uploads it, so
 * Draw only sorts the items, sets uniforms and binds vertex arrays. Draw reorders the caller's
 * list and may remove items from it. Construction, drawing and destruction need the same OpenGL
 * context to be current.
 */
#include "platform/render/ShapeRenderer.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include <glm/gtc/matrix_inverse.hpp>
#include <glm/gtc/type_ptr.hpp>

namespace pr {

namespace {

// The world position is passed on because the fragment stage needs it for the shine. Attribute
// locations 0 and 1 must match those set in Upload.
const char* kVertex = R"(#version 330 core
layout(location = 0) in vec3 aPos;
layout(location = 1) in vec3 aNormal;
uniform mat4 uModel;
uniform mat3 uNormal;  // the model's inverse transpose, made once per shape
uniform mat4 uViewProj;
out vec3 vNormal;
out vec3 vWorld;
void main() {
  vec4 w = uModel * vec4(aPos, 1.0);
  vWorld = w.xyz;
  vNormal = uNormal * aNormal;
  gl_Position = uViewProj * w;
}
)";

// A face pointing straight up has sky 1 and, with Draw's light, diffuse about 0.89, so its colour
// is scaled by 0.25 + 0.2 + 0.54 = 0.99 before the shine. One pointing straight down has neither
// and keeps 0.25 of its colour. Scaling and interpolation change a normal's length, hence the
// normalize.
const char* kFragment = R"(#version 330 core
in vec3 vNormal;
in vec3 vWorld;
uniform vec4 uColour;
uniform vec3 uLight;  // towards the light
uniform vec3 uEye;
out vec4 frag;
void main() {
  vec3 n = normalize(vNormal);
  float diffuse = max(dot(n, uLight), 0.0);
  float sky = 0.5 + 0.5 * n.y;  // a little light from above everywhere
  vec3 h = normalize(uLight + normalize(uEye - vWorld));
  float shine = pow(max(dot(n, h), 0.0), 32.0) * 0.15;
  vec3 c = uColour.rgb * (0.25 + 0.2 * sky + 0.6 * diffuse) + vec3(shine);
  frag = vec4(c, uColour.a);
}
)";

unsigned Compile(unsigned kind, const char* source) {
  const unsigned s = glCreateShader(kind);
  glShaderSource(s, 1, &source, nullptr);
  glCompileShader(s);
  int ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    throw std::runtime_error(std::string("shader: ") + log);
  }
  return s;
}

// One vertex is six floats, position then normal; Upload's stride and BoxMesh's division by 6
// depend on this layout.
void Push(std::vector<float>& v, Vec3 p, Vec3 n) { v.insert(v.end(), {p.x, p.y, p.z, n.x, n.y, n.z}); }

void BoxMesh(std::vector<float>& v, std::vector<unsigned>& idx) {
  const Vec3 normals[6] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  for (const Vec3& n : normals) {
    // Any axis not parallel to the normal serves as the first edge direction. For n = +x, a is +y
    // and b is +z, and a x b gives n back, so the triangles below wind counter-clockwise seen from
    // outside.
    const Vec3 a = std::fabs(n.y) > 0.5f ? Vec3(1, 0, 0) : Vec3(0, 1, 0);
    const Vec3 b = glm::cross(n, a);
    const unsigned base = static_cast<unsigned>(v.size() / 6);
    for (int i = 0; i < 4; ++i) {
      const float s = (i & 1) ? 0.5f : -0.5f, t = (i & 2) ? 0.5f : -0.5f;
      Push(v, n * 0.5f + a * s + b * t, n);
    }
    // Bit 0 of a corner's number is its side along a, bit 1 its side along b, so the two triangles
    // share the diagonal from 0 to 3.
    idx.insert(idx.end(), {base, base + 1, base + 3, base, base + 3, base + 2});
  }
}

// Each ring repeats its first point at the end, so the index sums need no wrap: 12 rings of 20
// segments give 13 x 21 = 273 vertices. On a unit sphere a point is also its own normal, which is
// why p is pushed twice.
void SphereMesh(std::vector<float>& v, std::vector<unsigned>& idx, int kRings, int kSegments) {
  for (int r = 0; r <= kRings; ++r) {
    const float phi = static_cast<float>(M_PI) * static_cast<float>(r) / kRings;
    for (int s = 0; s <= kSegments; ++s) {
      const float theta = 2.0f * static_cast<float>(M_PI) * static_cast<float>(s) / kSegments;
      const Vec3 p(std::sin(phi) * std::cos(theta), std::cos(phi), std::sin(phi) * std::sin(theta));
      Push(v, p, p);
    }
  }
  const unsigned rings = static_cast<unsigned>(kRings), segments = static_cast<unsigned>(kSegments);
  for (unsigned r = 0; r < rings; ++r)
    for (unsigned s = 0; s < segments; ++s) {
      const unsigned a = r * (segments + 1) + s, b = a + segments + 1;
      idx.insert(idx.end(), {a, a + 1, b, a + 1, b + 1, b});
    }
}

void CylinderMesh(std::vector<float>& v, std::vector<unsigned>& idx) {
  constexpr int kSegments = 20;
  for (int s = 0; s <= kSegments; ++s) {
    const float theta = 2.0f * static_cast<float>(M_PI) * static_cast<float>(s) / kSegments;
    const Vec3 n(std::cos(theta), 0, std::sin(theta));
    Push(v, n + Vec3(0, -0.5f, 0), n);
    Push(v, n + Vec3(0, 0.5f, 0), n);
  }
  for (unsigned s = 0; s < kSegments; ++s) {
    const unsigned a = 2 * s;
    idx.insert(idx.end(), {a, a + 1, a + 2, a + 2, a + 1, a + 3});
  }
}

// Facing up: a shadow on the ground needs no more.
void DiscMesh(std::vector<float>& v, std::vector<unsigned>& idx) {
  constexpr int kSegments = 24;
  Push(v, Vec3(0), Vec3(0, 1, 0));
  for (int s = 0; s < kSegments; ++s) {
    const float theta = 2.0f * static_cast<float>(M_PI) * static_cast<float>(s) / kSegments;
    Push(v, Vec3(std::cos(theta), 0, std::sin(theta)), Vec3(0, 1, 0));
  }
  // Vertex 0 is the centre and 1 to 24 the rim; the modulo closes the fan, the last triangle being
  // 0, 24, 1.
  for (unsigned s = 0; s < kSegments; ++s) idx.insert(idx.end(), {0u, 1 + s, 1 + (s + 1) % kSegments});
}

}  // namespace

ShapeRenderer::ShapeRenderer() {
  const unsigned vs = Compile(GL_VERTEX_SHADER, kVertex), fs = Compile(GL_FRAGMENT_SHADER, kFragment);
  program_ = glCreateProgram();
  glAttachShader(program_, vs);
  glAttachShader(program_, fs);
  glLinkProgram(program_);
  glDeleteShader(vs);
  glDeleteShader(fs);
  int ok = 0;
  glGetProgramiv(program_, GL_LINK_STATUS, &ok);
  if (!ok) throw std::runtime_error("shader program does not link");
  uModel_ = glGetUniformLocation(program_, "uModel");
  uNormal_ = glGetUniformLocation(program_, "uNormal");
  uViewProj_ = glGetUniformLocation(program_, "uViewProj");
  uColour_ = glGetUniformLocation(program_, "uColour");
  uLight_ = glGetUniformLocation(program_, "uLight");
  uEye_ = glGetUniformLocation(program_, "uEye");
  // The enum's value is the index into meshes_, so a new Mesh value needs a larger array and its
  // own make call here.
  const auto make = [this](Mesh m, auto&& build) {
    std::vector<float> v;
    std::vector<unsigned> i;
    build(v, i);
    Upload(meshes_[static_cast<int>(m)], v, i);
  };
  make(Mesh::Box, BoxMesh);
  make(Mesh::Sphere, [](auto& v, auto& i) { SphereMesh(v, i, 12, 20); });
  make(Mesh::Cylinder, CylinderMesh);
  make(Mesh::SmallSphere, [](auto& v, auto& i) { SphereMesh(v, i, 6, 10); });
  make(Mesh::Disc, DiscMesh);
}

ShapeRenderer::~ShapeRenderer() {
  for (Buffers& b : meshes_) {
    glDeleteVertexArrays(1, &b.vao);
    glDeleteBuffers(1, &b.vbo);
    glDeleteBuffers(1, &b.ibo);
  }
  glDeleteProgram(program_);
}

// The vertex array is bound first because it records the index buffer and the attribute layout set
// after it; Draw then needs to bind nothing else. A vertex is 24 bytes, with its normal 12 bytes
// in.
void ShapeRenderer::Upload(Buffers& b, const std::vector<float>& vertices, const std::vector<unsigned>& indices) {
  glGenVertexArrays(1, &b.vao);
  glGenBuffers(1, &b.vbo);
  glGenBuffers(1, &b.ibo);
  glBindVertexArray(b.vao);
  glBindBuffer(GL_ARRAY_BUFFER, b.vbo);
  glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(vertices.size() * sizeof(float)), vertices.data(), GL_STATIC_DRAW);
  glBindBuffer(GL_ELEMENT_ARRAY_BUFFER, b.ibo);
  glBufferData(GL_ELEMENT_ARRAY_BUFFER, static_cast<GLsizeiptr>(indices.size() * sizeof(unsigned)), indices.data(),
               GL_STATIC_DRAW);
  glEnableVertexAttribArray(0);
  glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), nullptr);
  glEnableVertexAttribArray(1);
  glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, 6 * sizeof(float), reinterpret_cast<void*>(3 * sizeof(float)));
  glBindVertexArray(0);
  b.count = static_cast<int>(indices.size());
}

void ShapeRenderer::Draw(std::vector<DrawItem>& items, const glm::mat4& view, const glm::mat4& projection, Vec3 eye) {
  // Opaque first; translucent far to near so what is behind shows through.
  auto distance = [&](const DrawItem& d) { return glm::length(Vec3(d.model[3]) - eye); };
  // The drawing loop depends on this split: it turns blending on at the first translucent item and
  // does not turn it off again until the end.
  const auto firstClear =
      std::stable_partition(items.begin(), items.end(), [](const DrawItem& d) { return d.colour.a >= 1.0f; });
  // A see-through shape the camera is inside would tint the whole view: it is left out.
  const auto holdsEye = [&](const DrawItem& d) {
    // The eye is taken into the mesh's own space, where its size is fixed. For a box 4 wide
    // centred at x = 10, an eye at x = 11 becomes 0.25, within 0.5; at x = 13 it becomes 0.75,
    // outside. Spheres are tested by the cube around them.
    const glm::vec4 local = glm::inverse(d.model) * glm::vec4(eye, 1);
    if (d.mesh == Mesh::Disc) return false;  // flat: nothing to be inside
    const float extent = d.mesh == Mesh::Box ? 0.5f : 1.0f;
    return std::fabs(local.x) <= extent && std::fabs(local.y) <= extent && std::fabs(local.z) <= extent;
  };
  items.erase(std::remove_if(firstClear, items.end(), holdsEye), items.end());
  std::sort(firstClear, items.end(), [&](const DrawItem& a, const DrawItem& b) { return distance(a) > distance(b); });
  // Opaque near to far: what is hidden behind fails the depth test before it is shaded.
  std::sort(items.begin(), firstClear, [&](const DrawItem& a, const DrawItem& b) { return distance(a) < distance(b); });

  glUseProgram(program_);
  const glm::mat4 viewProj = projection * view;
  glUniformMatrix4fv(uViewProj_, 1, GL_FALSE, glm::value_ptr(viewProj));
  const Vec3 light = glm::normalize(Vec3(0.4f, 1.0f, -0.3f));
  glUniform3fv(uLight_, 1, glm::value_ptr(light));
  glUniform3fv(uEye_, 1, glm::value_ptr(eye));
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glCullFace(GL_BACK);
  glDisable(GL_BLEND);
  glDepthMask(GL_TRUE);
  // These flags mirror the OpenGL state set around them, so the loop changes state only when an
  // item needs it; they must start out equal to it.
  bool blending = false;
  bool culling = false, frontMirrored = false;
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CW);
  unsigned vao = 0;
  for (const DrawItem& d : items) {
    if (d.colour.a < 1.0f && !blending) {
      blending = true;
      glEnable(GL_BLEND);
      glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
      glDepthMask(GL_FALSE);
      // A volume whose face lies on a floor (ice over the ground) shows over it, not in stripes.
      glEnable(GL_POLYGON_OFFSET_FILL);
      glPolygonOffset(-1.0f, -4.0f);
    }
    const Buffers& b = meshes_[static_cast<int>(d.mesh)];
    const glm::mat3 normal = glm::inverseTranspose(glm::mat3(d.model));
    glUniformMatrix4fv(uModel_, 1, GL_FALSE, glm::value_ptr(d.model));
    glUniformMatrix3fv(uNormal_, 1, GL_FALSE, glm::value_ptr(normal));
    glUniform4fv(uColour_, 1, glm::value_ptr(d.colour));
    // The far side of a closed solid is never seen: not drawn, it costs nothing. (A see-through
    // one shows its far side; the open cylinder and the disc have none.) The faces wind
    // counter-clockwise seen from outside; the mirrored projection, or a mirroring model,
    // turns that on screen.
    const bool closed = !blending && (d.mesh == Mesh::Box || d.mesh == Mesh::Sphere || d.mesh == Mesh::SmallSphere);
    if (closed != culling) {
      culling = closed;
      if (culling) glEnable(GL_CULL_FACE);
      else glDisable(GL_CULL_FACE);
    }
    const bool mirrored = glm::determinant(glm::mat3(d.model)) < 0;
    // Winding matters only while culling is on, so other items leave frontMirrored alone and the
    // next closed one compares again.
    if (culling && mirrored != frontMirrored) {
      frontMirrored = mirrored;
      glFrontFace(mirrored ? GL_CCW : GL_CW);
    }
    if (b.vao != vao) glBindVertexArray(vao = b.vao);
    glDrawElements(GL_TRIANGLES, b.count, GL_UNSIGNED_INT, nullptr);
  }
  glBindVertexArray(0);
  // Depth writes must be on again before the next frame, since clearing the depth buffer obeys
  // this mask.
  glDepthMask(GL_TRUE);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_BLEND);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glFrontFace(GL_CCW);
  glUseProgram(0);
}

}  // namespace pr
