#pragma once

#include <functional>
#include <utility>

namespace fernwake {

// A two-way binding to a value the caller owns: the current value going in, and the setter the
// component calls when the user changes it. The caller pushes later changes of its own with the
// component's setter for that value; the component never calls `set` for those.
template <typename T>
struct KitBinding {
    T value{};
    std::function<void(const T&)> set;

    KitBinding() = default;
    KitBinding(T initial, std::function<void(const T&)> setter)
        : value(std::move(initial))
        , set(std::move(setter))
    { }
};

} // namespace fernwake
