/*
 * Declares the level filter and the writer, and a macro that joins them so that a disabled message
 * is never built.
 */
#pragma once

#include "Options.h"

#include <cstdio>
#include <string>

namespace rqbit {

void setLogLevel(LogLevel level);
bool logEnabled(LogLevel level);
void logLine(LogLevel level, const std::string& text);

// level is evaluated twice when the message passes and text not at all when it fails, so neither
// should have side effects.
#define RQ_LOG(level, text)                                                                                            \
    do {                                                                                                               \
        if (::rqbit::logEnabled(level))                                                                                \
            ::rqbit::logLine(level, (text));                                                                           \
    } while (0)

} // namespace rqbit
