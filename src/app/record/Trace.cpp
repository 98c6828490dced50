#include "app/record/Trace.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <sstream>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

constexpr int kSampleEvery = 6;         // frames between path points
constexpr float kTeleport = 3.0f;       // moved further in one frame: placed, not walked
constexpr float kBelowCourse = 2.0f;    // this far under the lowest floor: fallen off
constexpr float kPanelHeight = 900.0f;  // pixels for the longest side of a course
constexpr float kMargin = 24.0f;

float Cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

std::vector<glm::vec2> Hull(std::vector<glm::vec2> p) {
  std::sort(p.begin(), p.end(), [](glm::vec2 a, glm::vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  if (p.size() < 3) return p;
  std::vector<glm::vec2> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  h.resize(k - 1);
  return h;
}

std::string Escape(const std::string& s) {
  std::string out;
  for (char c : s) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

// The name over its head, when it shows one.
std::string LabelOf(const SceneObject& character) {
  if (const SceneObject* n = character.FindChild("nombre"))
    if (const TextMesh* t = n->GetComponent<TextMesh>()) return t->text;
  return {};
}

}  // namespace

void CourseTrace::Begin(Engine& engine) {
  scene_ = engine.sceneName();
  begun_ = true;
  // Courses only: a scene with a finish volume.
  tracing_ = engine.FindObjectWithTag("winner") != nullptr;
  if (!tracing_) return;
  Course c;
  c.scene = scene_;
  bool any = false;
  for (Collider* col : engine.FindObjectsOfType<Collider>()) {
    if (!col->enabled() || (col->bodyRoot() && col->bodyRoot()->GetComponent<Locomotion>())) continue;
    const WorldShape s = col->worldShape();
    Footprint f;
    f.trigger = col->isTrigger;
    f.look = ColliderLook(*col);
    if (f.look.colour.a <= 0.0f) continue;
    float bottom = s.center.y;
    if (s.kind == ShapeKind::Box) {
      std::vector<glm::vec2> corners;
      float top = -1e30f;
      bottom = 1e30f;
      for (int i = 0; i < 8; ++i) {
        const Vec3 local((i & 1 ? 1.f : -1.f) * s.halfExtents.x, (i & 2 ? 1.f : -1.f) * s.halfExtents.y,
                         (i & 4 ? 1.f : -1.f) * s.halfExtents.z);
        const Vec3 w = s.center + s.rotation * local;
        corners.emplace_back(w.x, w.z);
        top = std::max(top, w.y);
        bottom = std::min(bottom, w.y);
      }
      f.outline = Hull(corners);
      f.top = top;
    } else {
      const float half = s.kind == ShapeKind::Capsule ? std::max(s.height * 0.5f, s.radius) : s.radius;
      f.outline = {glm::vec2(s.center.x, s.center.z)};
      f.radius = s.radius;
      f.top = s.center.y + half;
      bottom = s.center.y - half;
    }
    if (!f.trigger) {
      c.lowest = any ? std::min(c.lowest, bottom) : bottom;
      any = true;
    }
    c.shapes.push_back(std::move(f));
  }
  // Floors first, then what stands on them, triggers over everything.
  std::stable_sort(c.shapes.begin(), c.shapes.end(), [](const Footprint& a, const Footprint& b) {
    return a.trigger != b.trigger ? !a.trigger : a.top < b.top;
  });
  courses_.push_back(std::move(c));
}

void CourseTrace::Sample(Engine& engine) {
  if (!begun_ || engine.sceneName() != scene_) Begin(engine);
  if (!tracing_) return;
  Course& c = courses_.back();
  const bool samplePoint = frames_++ % kSampleEvery == 0;
  for (Locomotion* loc : engine.FindObjectsOfType<Locomotion>()) {
    SceneObject& o = loc->gameObject();
    auto [it, fresh] = c.index.try_emplace(&o, c.runners.size());
    if (fresh) {
      Runner r;
      r.name = o.name();
      r.player = o.CompareTag("Player");
      c.runners.push_back(std::move(r));
      c.refs.emplace_back(&o);
    } else if (!c.refs[it->second]) {
      continue;  // an object since destroyed, its address reused: not the same character
    }
    Runner& r = c.runners[it->second];
    const Vec3 p = o.transform().position();
    const bool placed = r.seen && glm::length(p - r.last) > kTeleport;
    const bool under = p.y < c.lowest - kBelowCourse;
    if ((placed || under) && !r.down) {
      r.falls.emplace_back(r.lastGround.x, r.lastGround.z);
      r.down = true;
    }
    if (placed || !r.seen) r.strokes.emplace_back();
    if (loc->IsGrounded()) {
      r.lastGround = p;
      if (!under) r.down = false;
    }
    if ((samplePoint || placed || !r.seen) && !under) r.strokes.back().emplace_back(p.x, p.z);
    r.last = p;
    r.seen = true;
    // Names and skins are given in the first frames of a course; keep the last shown.
    if (std::string label = LabelOf(o); !label.empty()) r.name = std::move(label);
    r.colour = SkinColour(o);
  }
}

bool CourseTrace::WriteSvg(const std::string& path, std::string& error) const {
  std::ostringstream body;
  float x0 = kMargin;
  float height = 2 * kMargin;
  body.setf(std::ios::fixed);
  body.precision(1);
  for (const Course& c : courses_) {
    // The course is its solid ground; a trigger volume reaching far beyond it (a fall
    // zone) is cut at the panel's edge.
    glm::vec2 lo(1e30f), hi(-1e30f);
    for (int pass = 0; pass < 2 && lo.x > hi.x; ++pass)
      for (const Footprint& f : c.shapes)
        if (pass == 1 || !f.trigger)
          for (glm::vec2 p : f.outline) {
            lo = glm::min(lo, p - glm::vec2(f.radius));
            hi = glm::max(hi, p + glm::vec2(f.radius));
          }
    if (lo.x > hi.x) lo = hi = glm::vec2(0);
    lo -= glm::vec2(2);
    hi += glm::vec2(2);
    const glm::vec2 span = hi - lo;
    const float k = kPanelHeight / std::max(span.x, span.y);
    // x to the right, z up the page: the course runs from the bottom to the top.
    auto X = [&](float x) { return x0 + (x - lo.x) * k; };
    auto Y = [&](float z) { return kMargin + 40 + (hi.y - z) * k; };
    const std::size_t n = static_cast<std::size_t>(&c - courses_.data());
    body << "<g><title>" << Escape(c.scene) << "</title>\n";
    body << "<text x=\"" << x0 << "\" y=\"" << kMargin + 16 << "\" class=\"t\">" << Escape(c.scene) << "</text>\n";
    body << "<clipPath id=\"course" << n << "\"><rect x=\"" << X(lo.x) << "\" y=\"" << Y(hi.y) << "\" width=\""
         << span.x * k << "\" height=\"" << span.y * k << "\"/></clipPath>\n<g clip-path=\"url(#course" << n << ")\">\n";
    for (const Footprint& f : c.shapes) {
      const float alpha = f.trigger ? std::max(f.look.colour.a, 0.25f) : 1.0f;
      body << "<";
      if (f.radius > 0) {
        body << "circle cx=\"" << X(f.outline[0].x) << "\" cy=\"" << Y(f.outline[0].y) << "\" r=\"" << f.radius * k
             << "\"";
      } else {
        body << "polygon points=\"";
        for (glm::vec2 p : f.outline) body << X(p.x) << "," << Y(p.y) << " ";
        body << "\"";
      }
      body << " fill=\"" << HexColour(f.look.colour) << "\" fill-opacity=\"" << alpha << "\""
           << (f.trigger ? " stroke-dasharray=\"3 2\" stroke=\"#555\" stroke-width=\"0.5\"" : " stroke=\"#444\" stroke-width=\"0.5\"")
           << "><title>" << f.look.what << "</title></" << (f.radius > 0 ? "circle" : "polygon") << ">\n";
    }
    body << "</g>\n";
    float legendY = kMargin + 40;
    const float legendX = X(hi.x) + 16;
    for (const Runner& r : c.runners) {
      const std::string colour = HexColour(r.colour);
      for (const auto& stroke : r.strokes) {
        if (stroke.size() < 2) continue;
        body << "<polyline fill=\"none\" stroke=\"" << colour << "\" stroke-width=\"" << (r.player ? 3 : 1.5)
             << "\" stroke-opacity=\"0.9\" points=\"";
        for (glm::vec2 p : stroke) body << X(p.x) << "," << Y(p.y) << " ";
        body << "\"><title>" << Escape(r.name) << "</title></polyline>\n";
      }
      for (glm::vec2 f : r.falls) {
        const float x = X(f.x), y = Y(f.y);
        body << "<path class=\"fall\" d=\"M" << x - 4 << "," << y - 4 << "L" << x + 4 << "," << y + 4 << "M" << x - 4
             << "," << y + 4 << "L" << x + 4 << "," << y - 4 << "\"><title>" << Escape(r.name) << " fell here</title></path>\n";
      }
      body << "<rect x=\"" << legendX << "\" y=\"" << legendY - 9 << "\" width=\"10\" height=\"10\" fill=\"" << colour
           << "\" stroke=\"#333\"/><text x=\"" << legendX + 14 << "\" y=\"" << legendY << "\">" << Escape(r.name)
           << (r.player ? " (you)" : "") << ": " << r.falls.size() << (r.falls.size() == 1 ? " fall" : " falls")
           << "</text>\n";
      legendY += 16;
    }
    body << "</g>\n";
    height = std::max({height, Y(lo.y) + kMargin, legendY + kMargin});
    x0 = legendX + 170 + kMargin;
  }
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) {
    error = "cannot create the trace file '" + path + "'";
    return false;
  }
  out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << static_cast<int>(x0) << "\" height=\""
      << static_cast<int>(height) << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<style>.t{font-size:18px;font-weight:bold}.fall{stroke:#d00;stroke-width:2.5;fill:none}</style>\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"#f4f4f0\"/>\n";
  if (courses_.empty()) out << "<text x=\"24\" y=\"40\">no course was played</text>\n";
  out << body.str() << "</svg>\n";
  out.flush();
  if (!out.good()) {
    error = "could not write the trace file '" + path + "' in full";
    return false;
  }
  return true;
}

}  // namespace pr
