/*
 * Function-local statics, each built on first call and shared process-wide.
 */
#include "bridge/link/ZelkLinkState.h"

ZelkLinkState& zelkLinkState() {
    static ZelkLinkState state;
    return state;
}

std::u16string& dccPluginInfo() {
    static std::u16string info;
    return info;
}
