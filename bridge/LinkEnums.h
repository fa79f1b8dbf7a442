#pragma once
// The enumerations the renderer link reports in. Numbers are part of the Python API.

#include <cstdint>

// Result of link and connect calls.
enum ConnectRet : std::int32_t {
    SUCCESS = 0,
    NOT_INSTALLED = 1,
    NOT_OPEN = 2,
    UNSUPPORTED_VERSION = 3,
    RENDER_BUSY_RENDERING = 4,
    RENDER_BUSY_UPDATING = 5,
    USER_CANCEL = 6,
    UNKNOW_ERROR = 7,
    NETWORK_ERROR = 8,
};

// What the renderer publishes in its status block. Values outside the list are kept as read.
enum ZelkRenderStatus : std::int32_t {
    ZelkRenderNotOpen = 0,
    ZelkRenderNotInProject = 1,
    ZelkRenderNotReadyRendering = 2,
    ZelkRenderNotReadyUpdating = 3,
    ZelkRenderInProject = 4,
    ZelkRenderHardwareChecking = 10,
};

// How scenes reach the renderer: the TCP command channel or the HTTP scene-sync server.
enum class SyncMode : std::int32_t {
    KORVO = 1,
    SOCKET = 0,
};
