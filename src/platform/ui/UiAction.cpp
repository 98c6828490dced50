/*
 * Turns an action written in content into a target, a method name and at most one typed argument,
 * and later performs the call. Read does the checking: an unknown key, a missing method or a wrong
 * argument count is refused with a message in `err`. `out` is assigned only after the last check,
 * so a failed Read leaves it as it was. Run looks the method up by name again and handles a target
 * that has vanished since.
 */
#include "platform/ui/UiAction.h"

#include <cmath>

#include "platform/core/Component.h"

namespace pr {

void UiAction::Run(Engine& engine) const {
  Component* c = target.Get();
  if (!c) {
    engine.log().Error(LogText("UI action '", method, "': its target is gone"));
    return;
  }
  if (argument) {
    const Arg args[] = {*argument};
    engine.Call(*c, method, args);
  } else {
    engine.Call(*c, method);
  }
}

bool FieldTraits<UiAction>::Read(const Value& v, UiAction& out, FieldContext& ctx, std::string& err) {
  if (!v.IsObject()) return err = "expected an action object, got " + std::string(v.KindName()), false;
  // A misspelt key would otherwise pass silently (a "mehtod" reads as no method at all,
  // a "compnent" as the first component).
  Value reference = Value::Object();
  for (const auto& [key, value] : v.Members()) {
    if (key == "ref" || key == "component")
      reference.Members().emplace_back(key, value);
    else if (key != "method" && key != "arg")
      return err = "unknown key '" + key + "' in an action (ref, component, method, arg)", false;
  }
  const Value* method = v.Find("method");
  if (!method || !method->IsString()) return err = "an action needs a \"method\" text", false;
  Component* c = ctx.ResolveComponent(
      reference, [](Component*) { return true; }, "Component", err);
  if (!c) return false;
  const MethodInfo* m = c->type().FindMethod(method->AsString());
  if (!m) return err = c->type().name + " has no method '" + method->AsString() + "'", false;
  std::optional<Arg> arg;
  // The parameter's type decides how a number is kept: for a single float parameter 3 becomes
  // 3.0f. Otherwise it must be whole and within 2147483647 either way, so 3.5 is refused and the
  // cast to int cannot overflow.
  if (const Value* a = v.Find("arg")) {
    if (a->IsBool())
      arg = a->AsBool();
    else if (a->IsString())
      arg = a->AsString();
    else if (a->IsNumber() && m->params.size() == 1 && m->params[0] == std::string("float"))
      arg = static_cast<float>(a->AsNumber());
    else if (a->IsNumber() && (a->AsNumber() != std::floor(a->AsNumber()) || std::fabs(a->AsNumber()) > 2147483647.0))
      return err = "an action's \"arg\" " + a->Dump() + " is not an integer", false;
    else if (a->IsNumber())
      arg = static_cast<int>(a->AsNumber());
    else
      return err = "an action's \"arg\" must be a boolean, number or text", false;
  }
  const std::size_t given = arg ? 1 : 0;
  if (m->params.size() != given)
    return err = c->type().name + "." + method->AsString() + " takes " + std::to_string(m->params.size()) +
                 " argument(s), the action gives " + std::to_string(given),
           false;
  // Reached only once the argument count matches, so a refused action never reports a scene as
  // needed.
  if (m->sceneArg && arg && std::holds_alternative<std::string>(*arg)) ctx.NeedScene(std::get<std::string>(*arg));
  out.target = Ref<Component>(c);
  out.method = method->AsString();
  out.argument = std::move(arg);
  return true;
}

}  // namespace pr
