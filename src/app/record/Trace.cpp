/*
 * Follows the characters frame by frame over each course and draws the result as a map seen from
 * above, written as PNG or SVG. Sample is the entry point during play: when the scene name changes
 * it has Begin take a snapshot of the colliders, then adds each character's path points and falls
 * to the newest entry of courses_. Write reads that list later, fits one panel per course side by
 * side, and only then loads cairo and paints. World x and z become the two axes of the picture,
 * while height serves to sort the shapes and to detect falls. The drawing helpers call cairo
 * through pointers that LoadCairo fills, so none of them may run before it has succeeded.
 */
#include "app/record/Trace.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <string_view>

#include <cairo-svg.h>
#include <cairo.h>
#include <dlfcn.h>

#include <cstring>

#include "platform/character/Locomotion.h"
#include "platform/core/Component.h"
#include "platform/physics/Collider.h"
#include "platform/ui/Widgets.h"

namespace pr {

namespace {

// cairo and the score of libraries below it (fonts, X, images) would be loaded at every
// start of the program for the one command that draws a trace; they are loaded when the
// first trace is drawn. These pointers stand in for cairo's functions of the same names.
#define PR_CAIRO_FUNCTIONS(X)                                                                               \
  X(cairo_arc) X(cairo_clip) X(cairo_close_path) X(cairo_create) X(cairo_destroy) X(cairo_fill)             \
  X(cairo_fill_preserve) X(cairo_image_surface_create) X(cairo_line_to) X(cairo_move_to) X(cairo_paint)     \
  X(cairo_rectangle) X(cairo_restore) X(cairo_save) X(cairo_select_font_face) X(cairo_set_dash)             \
  X(cairo_set_font_size) X(cairo_set_line_width) X(cairo_set_source_rgb) X(cairo_set_source_rgba)          \
  X(cairo_show_text) X(cairo_status_to_string) X(cairo_stroke) X(cairo_surface_destroy)                    \
  X(cairo_surface_finish) X(cairo_surface_flush) X(cairo_surface_status) X(cairo_surface_write_to_png)     \
  X(cairo_svg_surface_create)
// decltype only reads the type from the header, so no link to the library arises. Unqualified
// calls inside this namespace find these variables before the global functions; writing
// ::cairo_fill instead would need the linked library again.
#define PR_CAIRO_POINTER(name) decltype(&::name) name = nullptr;
PR_CAIRO_FUNCTIONS(PR_CAIRO_POINTER)
#undef PR_CAIRO_POINTER

bool LoadCairo(std::string& error) {
  // Set only once every function was found, so later calls return at once and a failed load is
  // tried again on the next call.
  static void* library = nullptr;
  if (library) return true;
  void* lib = ::dlopen("libcairo.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!lib) {
    const char* why = ::dlerror();
    error = std::string("cannot load cairo to draw the trace: ") + (why ? why : "libcairo.so.2 not found");
    return false;
  }
  bool ok = true;
// dlsym returns an object pointer, and its bytes are copied into the function pointer rather than
// cast. The comma keeps both assignments inside the else without braces. The loop of lookups does
// not stop at a missing name, so the error names the last one missing.
#define PR_CAIRO_LOOKUP(name)                                        \
  if (void* f = ::dlsym(lib, #name))                                 \
    std::memcpy(&name, &f, sizeof name);                             \
  else                                                               \
    ok = false, error = "cannot draw the trace: cairo has no " #name;
  PR_CAIRO_FUNCTIONS(PR_CAIRO_LOOKUP)
#undef PR_CAIRO_LOOKUP
  if (ok) library = lib;
  return ok;
}

constexpr int kSampleEvery = 6;         // frames between path points
constexpr float kTeleport = 3.0f;       // moved further in one frame: placed, not walked
constexpr float kBelowCourse = 2.0f;    // this far under the lowest floor: fallen off
constexpr float kPanelHeight = 900.0f;  // pixels for the longest side of a course
constexpr float kMargin = 24.0f;

// Positive when b lies to the left of the line from o to a, zero when the three are in line:
// (0,0), (1,0), (0,1) gives 1.
float Cross(glm::vec2 o, glm::vec2 a, glm::vec2 b) { return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x); }

// Convex hull by sorting the points and walking them twice, once for the lower edge and once back
// for the upper. Popping on a cross product of zero as well drops duplicates and points along an
// edge, which matters because the eight corners of an upright box fall on only four places. A unit
// square comes out as (0,0), (1,0), (1,1), (0,1).
std::vector<glm::vec2> Hull(std::vector<glm::vec2> p) {
  std::sort(p.begin(), p.end(), [](glm::vec2 a, glm::vec2 b) { return a.x != b.x ? a.x < b.x : a.y < b.y; });
  if (p.size() < 3) return p;
  std::vector<glm::vec2> h(2 * p.size());
  std::size_t k = 0;
  for (std::size_t i = 0; i < p.size(); ++i) {
    while (k >= 2 && Cross(h[k - 2], h[k - 1], p[i]) <= 0) --k;
    h[k++] = p[i];
  }
  // The lower edge ends at the last sorted point, so the way back starts one before it. t keeps
  // the pops from eating into the finished lower edge.
  for (std::size_t i = p.size() - 1, t = k + 1; i > 0; --i) {
    while (k >= t && Cross(h[k - 2], h[k - 1], p[i - 1]) <= 0) --k;
    h[k++] = p[i - 1];
  }
  // The walk back ends on the starting point again; the copy is dropped because DrawShape closes
  // the path itself.
  h.resize(k - 1);
  return h;
}

// The name over its head, when it shows one.
std::string LabelOf(const SceneObject& character) {
  if (const SceneObject* n = character.FindChild("nombre"))
    if (const TextMesh* t = n->GetComponent<TextMesh>()) return t->text;
  return {};
}

}  // namespace

void CourseTrace::Begin(Engine& engine) {
  // Noted even when the scene is no course, so that Sample does not search it again on every
  // frame.
  scene_ = engine.sceneName();
  begun_ = true;
  // Courses only: a scene with a finish volume.
  tracing_ = engine.FindObjectWithTag("winner") != nullptr;
  if (!tracing_) return;
  Course c;
  c.scene = scene_;
  bool any = false;
  for (Collider* col : engine.FindObjectsOfType<Collider>()) {
    // Characters are left out along with disabled colliders: they move, and this snapshot is taken
    // once per course.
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
      // The three bits of i pick the signs of the corner: 5 is binary 101, so +x, -y, +z. The
      // corners are rotated before they are flattened, so a tilted box gets its true outline, top
      // and bottom.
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
      // The capsule's height includes its round ends, so half of it is the reach up and down, but
      // never less than the radius: height 2 and radius 0.5 give 1, height 0.5 and radius 0.5 give
      // 0.5.
      const float half = s.kind == ShapeKind::Capsule ? std::max(s.height * 0.5f, s.radius) : s.radius;
      // A round shape is kept as one point and a radius; a radius above zero is what tells
      // DrawShape to draw a circle.
      f.outline = {glm::vec2(s.center.x, s.center.z)};
      f.radius = s.radius;
      f.top = s.center.y + half;
      bottom = s.center.y - half;
    }
    // Only solid shapes set the lowest floor. A trigger placed far below the course would
    // otherwise push the fall limit down with it.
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

// Meant to be called once per frame: kTeleport is measured between two calls and kSampleEvery
// counts calls.
void CourseTrace::Sample(Engine& engine) {
  if (!begun_ || engine.sceneName() != scene_) Begin(engine);
  if (!tracing_) return;
  Course& c = courses_.back();
  const bool samplePoint = frames_++ % kSampleEvery == 0;
  for (Locomotion* loc : engine.FindObjectsOfType<Locomotion>()) {
    SceneObject& o = loc->gameObject();
    // The index maps an object's address to a position in runners, not to a pointer, since the
    // vector may move its elements as it grows. A new character gets the current size, which is
    // where it is pushed next; refs grows in step and shares the same positions.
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
    // Needs an earlier position to compare with, so a character's first frame never counts as a
    // jump.
    const bool placed = r.seen && glm::length(p - r.last) > kTeleport;
    const bool under = p.y < c.lowest - kBelowCourse;
    // One fall is counted once, through down. With the lowest floor at 0, a character at y = -2.1
    // is marked as fallen; when it is then put back 20 m away, that jump adds no second fall. down
    // clears only when it stands on ground above the limit. The mark goes where it last stood, not
    // where it dropped to.
    if ((placed || under) && !r.down) {
      r.falls.emplace_back(r.lastGround.x, r.lastGround.z);
      r.down = true;
    }
    // A jump begins a new stroke, so no line is drawn across it. The first sight of a character
    // does too, which is what makes strokes.back() below valid.
    if (placed || !r.seen) r.strokes.emplace_back();
    if (loc->IsGrounded()) {
      r.lastGround = p;
      if (!under) r.down = false;
    }
    // Besides every sixth frame, the first frame of a stroke is taken, so a path starts exactly
    // where the character was put. Points below the limit are left out, so a stroke can stay
    // empty.
    if ((samplePoint || placed || !r.seen) && !under) r.strokes.back().emplace_back(p.x, p.z);
    r.last = p;
    r.seen = true;
    // Names and skins are given in the first frames of a course; keep the last shown.
    if (std::string label = LabelOf(o); !label.empty()) r.name = std::move(label);
    r.colour = SkinColour(o);
  }
}

namespace {

// Where a course's panel sits in the picture and how metres become points.
struct Panel {
  // World bounds of the panel; the y of these vectors holds world z.
  glm::vec2 lo{0}, hi{0};
  float k = 1;   // points per metre
  float x0 = 0;  // the panel's left edge
  float legendX = 0;
  float X(float x) const { return x0 + (x - lo.x) * k; }
  // Flipped, since cairo's y grows downwards: larger z is higher in the picture. The 40 leaves
  // room for the title. With k = 10 and hi.y = 50, z = 50 gives 64 and z = 40 gives 164.
  float Y(float z) const { return kMargin + 40 + (hi.y - z) * k; }
};

void Colour(cairo_t* cr, const Rgba& c, float alpha) { cairo_set_source_rgba(cr, c.r, c.g, c.b, alpha); }

// y is the baseline of the text, not its top.
void Label(cairo_t* cr, double x, double y, const std::string& text, double size, bool bold = false) {
  cairo_select_font_face(cr, "sans-serif", CAIRO_FONT_SLANT_NORMAL, bold ? CAIRO_FONT_WEIGHT_BOLD : CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, size);
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// A single point draws no line. The legend, its height and the start marker all use this same
// test, so they agree on who ran.
bool HasPath(const CourseTrace::Runner& r) {
  return std::any_of(r.strokes.begin(), r.strokes.end(), [](const auto& s) { return s.size() >= 2; });
}

// A scale bar's length in metres: a round number near a fifth of the course's width.
float ScaleMetres(float span) {
  // Takes the first step that is large enough: a span of 42 m asks for 8.4 and gets 10.
  for (float m : {1.0f, 2.0f, 5.0f, 10.0f, 20.0f, 50.0f, 100.0f, 200.0f})
    if (m >= span / 5) return m;
  return 500.0f;
}

}  // namespace

namespace {

using Course = CourseTrace::Course;
using Footprint = CourseTrace::Footprint;
using Runner = CourseTrace::Runner;

constexpr double kPi = 3.14159265358979;

// The panels side by side and the picture that holds them.
struct Layout {
  // One panel per course, in the same order; Write pairs them by index. The sizes below are those
  // of the picture when there is no course.
  std::vector<Panel> panels;
  double width = 320;
  float height = 2 * kMargin + 40;
};

// The course is its solid ground; a trigger volume reaching far beyond it (a fall zone)
// is cut at the panel's edge.
void GroundBounds(const Course& c, glm::vec2& lo, glm::vec2& hi) {
  // Starts inside out, so the first point sets both ends, and lo.x above hi.x means nothing was
  // found yet.
  lo = glm::vec2(1e30f);
  hi = glm::vec2(-1e30f);
  // The second pass, which takes triggers as well, runs only when the first found no solid shape.
  for (int pass = 0; pass < 2 && lo.x > hi.x; ++pass)
    for (const Footprint& f : c.shapes)
      if (pass == 1 || !f.trigger)
        for (glm::vec2 q : f.outline) {
          lo = glm::min(lo, q - glm::vec2(f.radius));
          hi = glm::max(hi, q + glm::vec2(f.radius));
        }
  if (lo.x > hi.x) lo = hi = glm::vec2(0);
}

Panel PanelAt(const Course& c, float x0) {
  Panel p;
  glm::vec2 lo, hi;
  GroundBounds(c, lo, hi);
  // Two metres of space on every side, then the longer side is scaled to kPanelHeight: a course of
  // 41 by 20 m becomes 45 by 24 and gets 20 points per metre.
  p.lo = lo - glm::vec2(2);
  p.hi = hi + glm::vec2(2);
  const glm::vec2 span = p.hi - p.lo;
  p.k = kPanelHeight / std::max({span.x, span.y, 1.0f});
  p.x0 = x0;
  p.legendX = p.X(p.hi.x) + 16;
  return p;
}

// Tall enough for the course and for its legend, whichever is longer.
float PanelHeight(const Course& c, const Panel& p) {
  const std::size_t listed = static_cast<std::size_t>(std::count_if(c.runners.begin(), c.runners.end(), HasPath));
  // p.lo.y is the lower edge in the picture. The margin under it also holds the scale bar; each
  // legend row takes 16 points, the step DrawLegend uses.
  return std::max(p.Y(p.lo.y) + kMargin, kMargin + 40 + 16.0f * static_cast<float>(listed) + kMargin);
}

// Lay the panels out first: the picture's size depends on them.
Layout LayOut(const std::vector<Course>& courses) {
  Layout layout;
  float x0 = kMargin;
  for (const Course& c : courses) {
    const Panel p = PanelAt(c, x0);
    layout.height = std::max(layout.height, PanelHeight(c, p));
    // 170 points are kept for the legend's text before the next panel starts. After the last
    // course, x0 is the full width.
    x0 = p.legendX + 170 + kMargin;
    layout.panels.push_back(p);
  }
  if (!courses.empty()) layout.width = x0;
  return layout;
}

cairo_surface_t* CreateSurface(const std::string& path, bool png, const Layout& layout, std::string& error) {
  cairo_surface_t* surface =
      png ? cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(layout.width), static_cast<int>(layout.height))
          : cairo_svg_surface_create(path.c_str(), layout.width, layout.height);
  // On failure cairo returns a surface in an error state, not null, so the status must be asked
  // and the surface still destroyed. On success the caller owns it and hands it to FinishSurface.
  if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS) {
    error = "cannot create the trace file '" + path + "': " + cairo_status_to_string(cairo_surface_status(surface));
    cairo_surface_destroy(surface);
    return nullptr;
  }
  return surface;
}

void DrawBackground(cairo_t* cr, bool noCourse) {
  cairo_set_source_rgb(cr, 0.957, 0.957, 0.941);
  cairo_paint(cr);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  if (noCourse) Label(cr, 24, 40, "no course was played", 12);
}

void OutlinePath(cairo_t* cr, const Panel& p, const std::vector<glm::vec2>& points) {
  for (std::size_t i = 0; i < points.size(); ++i) (i ? cairo_line_to : cairo_move_to)(cr, p.X(points[i].x), p.Y(points[i].y));
}

void DrawShape(cairo_t* cr, const Panel& p, const Footprint& f) {
  if (f.radius > 0) {
    cairo_arc(cr, p.X(f.outline[0].x), p.Y(f.outline[0].y), f.radius * p.k, 0, 2 * kPi);
  } else {
    OutlinePath(cr, p, f.outline);
    cairo_close_path(cr);
  }
  // Solid shapes are painted opaque whatever their alpha; triggers stay see-through, but with at
  // least 0.25 so a faint one remains visible.
  Colour(cr, f.look.colour, f.trigger ? std::max(f.look.colour.a, 0.25f) : 1.0f);
  // Keeps the path, which the outline's stroke below still needs.
  cairo_fill_preserve(cr);
  cairo_set_source_rgba(cr, 0.27, 0.27, 0.27, f.trigger ? 0.6 : 1.0);
  cairo_set_line_width(cr, 0.5);
  if (f.trigger) {
    const double dash[] = {3, 2};
    cairo_set_dash(cr, dash, 2, 0);
  }
  cairo_stroke(cr);
  // The dash belongs to the context, so without this reset the next shapes and the runners' paths
  // would be dashed too.
  cairo_set_dash(cr, nullptr, 0, 0);
}

void DrawStrokes(cairo_t* cr, const Panel& p, const Runner& r) {
  for (const auto& stroke : r.strokes) {
    if (stroke.size() < 2) continue;
    OutlinePath(cr, p, stroke);
    Colour(cr, r.colour, 0.9f);
    cairo_set_line_width(cr, r.player ? 3 : 1.5);
    cairo_stroke(cr);
  }
}

void DrawFalls(cairo_t* cr, const Panel& p, const Runner& r) {
  cairo_set_source_rgb(cr, 0.87, 0, 0);
  cairo_set_line_width(cr, 2.5);
  for (glm::vec2 f : r.falls) {
    const double x = p.X(f.x), y = p.Y(f.y);
    cairo_move_to(cr, x - 4, y - 4);
    cairo_line_to(cr, x + 4, y + 4);
    cairo_move_to(cr, x - 4, y + 4);
    cairo_line_to(cr, x + 4, y - 4);
    cairo_stroke(cr);
  }
}

// The course's shapes, then each runner's paths and where it fell, cut at the panel.
void DrawCourseArea(cairo_t* cr, const Panel& p, const Course& c) {
  cairo_save(cr);
  // Y is flipped, so the top left corner is at lo.x and hi.y.
  cairo_rectangle(cr, p.X(p.lo.x), p.Y(p.hi.y), (p.hi.x - p.lo.x) * p.k, (p.hi.y - p.lo.y) * p.k);
  cairo_clip(cr);
  for (const Footprint& f : c.shapes) DrawShape(cr, p, f);
  for (const Runner& r : c.runners) {
    DrawStrokes(cr, p, r);
    DrawFalls(cr, p, r);
  }
  // Lifts the clip again; the labels, scale bar and legend drawn afterwards reach outside this
  // rectangle.
  cairo_restore(cr);
}

// The start is where the runners' paths begin, on average; false when none ran.
bool StartOf(const Course& c, glm::vec2& start) {
  glm::vec2 sum(0);
  int starts = 0;
  for (const Runner& r : c.runners) {
    if (!HasPath(r)) continue;
    // A stroke may be empty, so the first with a point is looked for; HasPath above guarantees
    // there is one. Starts at (0,0) and (4,0) average to (2,0).
    const auto& first = *std::find_if(r.strokes.begin(), r.strokes.end(), [](const auto& s) { return !s.empty(); });
    sum += first.front();
    ++starts;
  }
  if (starts == 0) return false;
  start = sum / static_cast<float>(starts);
  return true;
}

// The box around the finish volumes; empty (lo above hi) when there is none.
void FinishBounds(const Course& c, glm::vec2& lo, glm::vec2& hi) {
  lo = glm::vec2(1e30f);
  hi = glm::vec2(-1e30f);
  for (const Footprint& f : c.shapes)
    if (std::string_view(f.look.what) == "finish")
      for (glm::vec2 q : f.outline) {
        lo = glm::min(lo, q);
        hi = glm::max(hi, q);
      }
}

// Start and finish, named beside the course.
void DrawStartFinish(cairo_t* cr, const Panel& p, const Course& c) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  if (glm::vec2 s; StartOf(c, s)) {
    cairo_arc(cr, p.X(s.x), p.Y(s.y), 5, 0, 2 * kPi);
    cairo_fill(cr);
    Label(cr, p.X(s.x) + 8, p.Y(s.y) + 4, "START", 12, true);
  }
  glm::vec2 lo, hi;
  FinishBounds(c, lo, hi);
  if (lo.x <= hi.x) {
    const double y = p.Y((lo.y + hi.y) * 0.5f);
    Label(cr, p.X(hi.x) + 4, y + 4, "FINISH", 12, true);
  }
}

// A scale bar under the course.
void DrawScaleBar(cairo_t* cr, const Panel& p) {
  const float metres = ScaleMetres(p.hi.x - p.lo.x);
  const double by = p.Y(p.lo.y) + 14, bx = p.X(p.lo.x);
  cairo_set_line_width(cr, 2);
  cairo_move_to(cr, bx, by);
  cairo_line_to(cr, bx + metres * p.k, by);
  cairo_move_to(cr, bx, by - 4);
  cairo_line_to(cr, bx, by + 4);
  cairo_move_to(cr, bx + metres * p.k, by - 4);
  cairo_line_to(cr, bx + metres * p.k, by + 4);
  // The bar and both end ticks are one path, painted by this single stroke.
  cairo_stroke(cr);
  Label(cr, bx + metres * p.k + 6, by + 4, std::to_string(static_cast<int>(metres)) + " m", 12);
}

std::string LegendText(const Runner& r) {
  return r.name + (r.player ? " (you)" : "") + ": " + std::to_string(r.falls.size()) +
         (r.falls.size() == 1 ? " fall" : " falls");
}

// The legend: the characters that ran, with their falls.
void DrawLegend(cairo_t* cr, const Panel& p, const Course& c) {
  float legendY = kMargin + 40;
  for (const Runner& r : c.runners) {
    // Must skip the same runners as PanelHeight, or the rows no longer match the height reserved
    // for them.
    if (!HasPath(r)) continue;
    cairo_rectangle(cr, p.legendX, legendY - 9, 10, 10);
    Colour(cr, r.colour, 1);
    cairo_fill_preserve(cr);
    cairo_set_source_rgb(cr, 0.2, 0.2, 0.2);
    cairo_set_line_width(cr, 1);
    cairo_stroke(cr);
    Label(cr, p.legendX + 14, legendY, LegendText(r), 12);
    legendY += 16;
  }
}

void DrawPanel(cairo_t* cr, const Panel& p, const Course& c) {
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  Label(cr, p.x0, kMargin + 16, c.scene, 18, true);
  DrawCourseArea(cr, p, c);
  DrawStartFinish(cr, p, c);
  DrawScaleBar(cr, p);
  DrawLegend(cr, p, c);
}

// Ends the drawing and writes the file; the surface is gone afterwards.
bool FinishSurface(cairo_surface_t* surface, const std::string& path, bool png, std::string& error) {
  cairo_surface_flush(surface);
  cairo_status_t status = cairo_surface_status(surface);
  // A PNG has to be written before the surface is finished, as a finished surface can no longer be
  // used as a source.
  if (status == CAIRO_STATUS_SUCCESS && png) status = cairo_surface_write_to_png(surface, path.c_str());
  cairo_surface_finish(surface);
  // An SVG is completed by finishing, so a failed write may show only now. An earlier error is
  // kept, not overwritten.
  if (status == CAIRO_STATUS_SUCCESS) status = cairo_surface_status(surface);
  cairo_surface_destroy(surface);
  if (status != CAIRO_STATUS_SUCCESS) {
    error = "could not write the trace file '" + path + "': " + cairo_status_to_string(status);
    return false;
  }
  return true;
}

}  // namespace

bool CourseTrace::Write(const std::string& path, std::string& error) const {
  // Only a name ending in lower-case ".png" with something before it gives a PNG; every other path
  // gets an SVG.
  const bool png = path.size() > 4 && path.compare(path.size() - 4, 4, ".png") == 0;
  const Layout layout = LayOut(courses_);
  if (!LoadCairo(error)) return false;
  cairo_surface_t* surface = CreateSurface(path, png, layout, error);
  if (!surface) return false;
  cairo_t* cr = cairo_create(surface);
  DrawBackground(cr, courses_.empty());
  for (std::size_t n = 0; n < courses_.size(); ++n) DrawPanel(cr, layout.panels[n], courses_[n]);
  // The context holds its own reference to the surface, so it is released before the surface is
  // finished and destroyed.
  cairo_destroy(cr);
  return FinishSurface(surface, path, png, error);
}

}  // namespace pr
