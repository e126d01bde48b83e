/*
 * Keeps a single program-wide table of factories, which add and setInspector fill and the window's
 * lookups copy from.
 */
#include "shell/ScreenRegistry.h"

#include <QHash>

namespace fernwake {

namespace {

// Function-local so that registrations made by other libraries' static initializers find it built.
struct Registrations {
    QHash<int, ScreenFactory> screens;
    InspectorFactory inspector;
};

Registrations& registrations()
{
    static Registrations instance;
    return instance;
}

} // namespace

bool ScreenRegistry::add(AppSection section, ScreenFactory factory)
{
    // A second registration for the same section replaces the first.
    registrations().screens.insert(static_cast<int>(section.value()), factory);
    // The constant result gives the macros a value to initialise a static with, which is what runs
    // the registration at load.
    return true;
}

bool ScreenRegistry::setInspector(InspectorFactory factory)
{
    registrations().inspector = std::move(factory);
    return true;
}

ScreenFactory ScreenRegistry::factory(AppSection section)
{
    // An unknown section yields an empty std::function, so test it before calling.
    return registrations().screens.value(static_cast<int>(section.value()));
}

InspectorFactory ScreenRegistry::inspector()
{
    return registrations().inspector;
}

void ScreenRegistry::clear()
{
    registrations().screens.clear();
    registrations().inspector = {};
}

} // namespace fernwake
