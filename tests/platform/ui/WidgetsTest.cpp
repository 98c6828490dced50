/*
 * Exercises button, toggle, input field and main camera lookup, each test on an engine of its own
 * so no state passes between them. UI actions name a reflected method on a counter component, and
 * the tests judge a press by its return value, by the counter's running total and by a list of
 * strings that both the counter and a listener append to.
 */
#include <gtest/gtest.h>

#include "platform/ui/Widgets.h"
#include "support/TestSupport.h"

namespace pr {
namespace {

class Counter : public Component {
 public:
  static constexpr std::string_view kTypeName = "UiTestCounter";
  // UI actions refer to methods by these strings, so a rename here must be repeated in the onClick
  // and onEndEdit entries below.
  static void Reflect(TypeBuilder<Counter>& t) { t.Method("Bump", &Counter::Bump).Method("Add", &Counter::Add); }
  std::vector<std::string>* order = nullptr;
  int total = 0;
  void Bump() {
    ++total;
    if (order) order->push_back("action");
  }
  void Add(int n) { total += n; }
};

struct Panel {
  Engine e;
  SceneObject* panel;
  Button* button;
  Counter* counter;
  std::vector<std::string> order;
  Panel() {
    panel = &e.CreateObject("Panel");
    // Parented to the panel so that hiding the panel deactivates the button through the hierarchy,
    // with the button's own flags untouched.
    SceneObject& b = e.CreateObject("Play", &panel->transform());
    button = &b.AddComponent<Button>();
    counter = &e.CreateObject("Target").AddComponent<Counter>();
    // The counter keeps the address of this member, so a Panel must stay where it was constructed.
    counter->order = &order;
    button->onClick.push_back({Ref<Component>(counter), "Bump", {}});
  }
};

TEST(Button, PressRunsItsActionsOnlyWhenInteractableAndActive) {
  // Each failing row turns off one condition and leaves the other two on, so a broken gate is
  // named by its row.
  const struct {
    const char* what;
    bool interactable, panelActive, buttonEnabled, runs;
  } cases[] = {
      {"ready", true, true, true, true},
      {"not interactable", false, true, true, false},
      {"panel hidden", true, false, true, false},
      {"button disabled", true, true, false, false},
  };
  for (const auto& c : cases) {
    Panel p;
    p.button->interactable = c.interactable;
    p.panel->SetActive(c.panelActive);
    p.button->SetEnabled(c.buttonEnabled);
    EXPECT_EQ(p.button->Press(), c.runs) << c.what;
    EXPECT_EQ(p.counter->total, c.runs ? 1 : 0) << c.what;
  }
}

TEST(Button, ActionsRunBeforeAddedListenersAndListenersCanBeDropped) {
  Panel p;
  p.button->AddListener([&] { p.order.push_back("listener"); });
  p.button->onClick.push_back({Ref<Component>(p.counter), "Add", Arg(5)});
  ASSERT_TRUE(p.button->Press());
  EXPECT_EQ(p.order, (std::vector<std::string>{"action", "listener"}));
  // Bump adds 1 and Add adds 5, giving 6. Add writes nothing to the list, which is why the order
  // above has two entries for three callbacks.
  EXPECT_EQ(p.counter->total, 6);
  p.button->RemoveAllListeners();
  p.button->Press();
  // The second press appends one more "action" to the two entries; a listener still attached would
  // have made it four.
  EXPECT_EQ(p.order.size(), 3u);
}

TEST(Button, AnActionWhoseTargetIsGoneIsALoggedError) {
  Panel p;
  p.e.Destroy(p.counter->gameObject());
  p.e.Tick();
  // The result says that the button accepted the press, not that its actions succeeded.
  EXPECT_TRUE(p.button->Press());
  EXPECT_TRUE(p.e.log().HasSubstring("UI action 'Bump': its target is gone"));
}

TEST(Widgets, ToggleInputFieldAndMainCamera) {
  Engine e;
  auto& toggle = e.CreateObject("Toggle").AddComponent<Toggle>();
  EXPECT_TRUE(toggle.Press());
  EXPECT_TRUE(toggle.isOn);
  toggle.interactable = false;
  EXPECT_FALSE(toggle.Press());
  EXPECT_TRUE(toggle.isOn);

  auto& field = e.CreateObject("Name").AddComponent<InputField>();
  auto& counter = e.CreateObject("Target").AddComponent<Counter>();
  field.onEndEdit.push_back({Ref<Component>(&counter), "Bump", {}});
  EXPECT_TRUE(field.Type("Ana"));
  EXPECT_EQ(field.text, "Ana");
  EXPECT_EQ(counter.total, 1);

  auto& a = e.CreateObject("A").AddComponent<Camera>();
  auto& b = e.CreateObject("B").AddComponent<Camera>();
  // With no camera marked main the first one created is expected; a marked one takes over, and
  // disabling it falls back to the first.
  EXPECT_EQ(Camera::Main(e), &a);
  b.isMain = true;
  EXPECT_EQ(Camera::Main(e), &b);
  b.SetEnabled(false);
  EXPECT_EQ(Camera::Main(e), &a);
}

}  // namespace
}  // namespace pr
