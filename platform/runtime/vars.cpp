/*
 * Keeps a stack of bindings for each upper-cased name, ordered by frame depth: a public binding
 * (depth 0) sits at the front, privates of deeper frames follow, and lookups see the back. frames_
 * lists the keys each open frame created, so ending a frame touches just those names. Code that
 * adds or removes a private binding must keep both structures in step. The number of open frames
 * is the depth given to new privates, so each push_frame needs its pop_frame.
 */
#include "platform/runtime/vars.h"

#include <algorithm>
#include <stdexcept>

#include "platform/core/text.h"

namespace vortel::runtime {

Vars::Vars(FailureHandler on_failure) : on_failure_(std::move(on_failure)) {}

void Vars::fail(const std::string& description) const {
  if (on_failure_) on_failure_(description);
  // The handler is expected to throw; without one the failure is still an exception.
  throw std::runtime_error(description);
}

std::vector<Vars::Binding>* Vars::bindings(std::string_view name) {
  auto it = names_.find(upper(name));
  return it == names_.end() ? nullptr : &it->second;
}

const std::vector<Vars::Binding>* Vars::bindings(std::string_view name) const {
  auto it = names_.find(upper(name));
  return it == names_.end() ? nullptr : &it->second;
}

void Vars::push_frame() {
  frames_.emplace_back();
}

void Vars::pop_frame() {
  if (frames_.empty()) return;
  const std::size_t depth = frames_.size();
  for (const std::string& name : frames_.back()) {
    auto it = names_.find(name);
    if (it == names_.end()) continue;
    auto& stack = it->second;
    stack.erase(std::remove_if(stack.begin(), stack.end(),
                               [depth](const Binding& b) { return b.depth == depth; }),
                stack.end());
    if (stack.empty()) names_.erase(it);
  }
  frames_.pop_back();
}

void Vars::set_public(std::string_view name, Value value) {
  auto& stack = names_[upper(name)];
  if (!stack.empty() && stack.front().depth == 0) {
    stack.front().value = std::move(value);
  } else {
    // Inserted below any privates, so a hidden name stays hidden: with a private at depth 2 the
    // stack becomes depths 0, 2 and find still returns the private.
    stack.insert(stack.begin(), Binding{0, std::move(value)});
  }
}

void Vars::set_private(std::string_view name, Value value) {
  if (frames_.empty()) {
    set_public(name, std::move(value));
    return;
  }
  const std::size_t depth = frames_.size();
  const std::string key = upper(name);
  auto& stack = names_[key];
  if (!stack.empty() && stack.back().depth == depth) {
    stack.back().value = std::move(value);
    return;
  }
  stack.push_back(Binding{depth, std::move(value)});
  // Reached once per name and frame, because the overwrite above returns first; pop_frame relies
  // on this entry to find the binding.
  frames_.back().push_back(key);
}

void Vars::assign(std::string_view name, Value value) {
  if (auto* stack = bindings(name); stack != nullptr && !stack->empty()) {
    stack->back().value = std::move(value);
    return;
  }
  set_private(name, std::move(value));
}

const Value* Vars::find(std::string_view name) const {
  const auto* stack = bindings(name);
  if (stack == nullptr || stack->empty()) return nullptr;
  // Points into the stack's storage, so adding or removing bindings of this name can leave it
  // dangling.
  return &stack->back().value;
}

std::optional<std::size_t> Vars::frame_of(std::string_view name) const {
  const auto* stack = bindings(name);
  if (stack == nullptr || stack->empty()) return std::nullopt;
  return stack->back().depth;
}

void Vars::release(std::string_view name) {
  const std::string key = upper(name);
  auto it = names_.find(key);
  if (it == names_.end() || it->second.empty()) return;
  const std::size_t depth = it->second.back().depth;
  it->second.pop_back();
  // Depth n is stored at frames_[n - 1]; a public binding has no entry to drop.
  if (depth > 0 && depth <= frames_.size()) {
    auto& names = frames_[depth - 1];
    if (auto pos = std::find(names.begin(), names.end(), key); pos != names.end()) names.erase(pos);
  }
  if (it->second.empty()) names_.erase(it);
}

}  // namespace vortel::runtime
