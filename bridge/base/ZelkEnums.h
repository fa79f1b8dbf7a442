#pragma once
// The enumerations that host scripts see. Their numbers travel to the renderer and into
// files, so every enumerator keeps its number; the order here is the order in which the
// Python module registers them (three are deliberately out of numeric order). Misspelt
// names are the public names callers use and must stay as they are.
#include <cstdint>

// Result of linking, connecting and the handshake.
enum ConnectRet : int32_t {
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

// State the renderer publishes in its status block; 5 to 9 are unused.
enum ZelkRenderStatus : int32_t {
  ZelkRenderNotOpen = 0,
  ZelkRenderNotInProject = 1,
  ZelkRenderNotReadyRendering = 2,
  ZelkRenderNotReadyUpdating = 3,
  ZelkRenderInProject = 4,
  ZelkRenderHardwareChecking = 10,
};

// Order in which the mesh adapter takes the three coordinates of incoming vertices.
enum CoordOrder : int32_t {
  XYZ = 0,
  XZY = 1,
  YXZ = 2,
  YZX = 3,
  ZXY = 4,
  ZYX = 5,
};

// Material format: plain XML sections (V1) or template materials with textures (V2).
enum MaterialVersion : int32_t {
  MAT_V1 = 0,
  MAT_V2 = 1,
};

// The renderer's material templates.
enum ZelkMaterialType : int32_t {
  MT_CUSTOM = 0,
  MT_OPACITY = 1,
  MT_WATER = 2,
  MT_CAR_PAINT = 3,
  MT_BUMP = 4,
  MT_CLOTH = 5,
  MT_UV = 6,
  MT_FOLIAGE = 7,
  MT_MP4 = 8,
  MT_LANDSCAPE = 9,
};

// Kinds of property entity a host script can address.
enum ZelkEntityType : int32_t {
  ET_CAMERA = 0,
  ET_LIGHT = 1,
  ET_SCENE = 2,
  ET_META = 3,
  ET_ANIM_CAMERA = 4,
  ET_SOLAR_POSITION = 5,
};

// Key-frame interpolation; offered to host scripts only.
enum ZelkAnimationCuverType : int32_t {
  CT_Bezier = 0,
  CT_Hermite = 1,
  CT_PerFrame = 2,
};

// Camera view kinds; offered to host scripts only.
enum ZelkCameraViewType : int32_t {
  CAMERA_PerspectiveView = 0,
  CAMERA_TwoPointPerspectiveView = 1,
  CAMERA_WalkView_Placeholder = 9,
  CAMERA_TopView = 2,
  CAMERA_ButtomView = 3,
  CAMERA_FrontView = 4,
  CAMERA_BackView = 5,
  CAMERA_LeftView = 6,
  CAMERA_RightView = 7,
  CAMERA_Orthographic = 8,
  CAMERA_KrPano_Placeholder = 10,
  CAMERA_NONE = 11,
};

// Transport of the live scene: the TCP command channel or the HTTP scene-sync protocol.
enum class SyncMode : int32_t {
  KORVO = 1,
  SOCKET = 0,
};

// Handedness and up axis of the host's coordinate system.
enum class Handness : int32_t {
  Left = 0,
  Right = 1,
  LeftZUp = 2,
  RightZUp = 3,
};

// Winding of front faces.
enum class FaceClockwise : int32_t {
  CW = 1,
  CCW = 0,
};
