/*
 * Builds the texts of the platform's exceptions and turns any standard exception into text for the
 * user.
 */
#include "platform/Except.h"

#include <cstdio>

TXOwl::TXOwl(unsigned resId) : xmsg(FallbackMessage(resId)), Id(resId) {}

std::string TXOwl::FallbackMessage(unsigned resId) {
    char buf[128];
    std::snprintf(buf, sizeof buf,
                  "Exception #%u (Could not load description string; <owl/except.rc> not bound?).",
                  resId);
    return buf;
}

std::string ExceptionMessage(const std::exception& x) {
    if (dynamic_cast<const std::bad_alloc*>(&x)) return "Out of memory";
    // A null what() becomes an empty string first, since std::string cannot be built from null.
    std::string msg = x.what() ? x.what() : "";
    return msg.empty() ? "Unknown Exception" : msg;
}
