/*
 * Pairs each enumerator of the bridge enums with the name Python sees, one constexpr array per
 * enum. Each row is an EnumValue, so code walking a table gets the name and the value together, in
 * the order given here. Adding an enumerator means adding a row at the place it should take among
 * __members__. The arrays are inline, so every file that includes this header shares one
 * definition.
 */
#pragma once
// Python names of the enumerators, in registration order (the order of __members__ and of
// the module attributes). Names are unique across all tables because every value is also
// exported to module scope.
#include "bridge/base/ZelkEnums.h"

// `name` points at a string literal, so it lives for the whole program.
template <class E>
struct EnumValue {
  const char* name;
  E value;
};

// These first tables use the enumerators unqualified, while SyncMode, Handness and FaceClockwise
// are named through their enum types.
inline constexpr EnumValue<ConnectRet> kConnectRetValues[] = {
    {"SUCCESS", SUCCESS},
    {"NOT_INSTALLED", NOT_INSTALLED},
    {"NOT_OPEN", NOT_OPEN},
    {"UNSUPPORTED_VERSION", UNSUPPORTED_VERSION},
    {"RENDER_BUSY_RENDERING", RENDER_BUSY_RENDERING},
    {"RENDER_BUSY_UPDATING", RENDER_BUSY_UPDATING},
    {"USER_CANCEL", USER_CANCEL},
    {"UNKNOW_ERROR", UNKNOW_ERROR},
    {"NETWORK_ERROR", NETWORK_ERROR},
};

inline constexpr EnumValue<ZelkRenderStatus> kZelkRenderStatusValues[] = {
    {"ZelkRenderNotOpen", ZelkRenderNotOpen},
    {"ZelkRenderNotInProject", ZelkRenderNotInProject},
    {"ZelkRenderNotReadyRendering", ZelkRenderNotReadyRendering},
    {"ZelkRenderNotReadyUpdating", ZelkRenderNotReadyUpdating},
    {"ZelkRenderInProject", ZelkRenderInProject},
    {"ZelkRenderHardwareChecking", ZelkRenderHardwareChecking},
};

// The Python names are the six axis orders exactly as spelled in C++.
inline constexpr EnumValue<CoordOrder> kCoordOrderValues[] = {
    {"XYZ", XYZ}, {"XZY", XZY}, {"YXZ", YXZ}, {"YZX", YZX}, {"ZXY", ZXY}, {"ZYX", ZYX},
};

inline constexpr EnumValue<MaterialVersion> kMaterialVersionValues[] = {
    {"MAT_V1", MAT_V1},
    {"MAT_V2", MAT_V2},
};

inline constexpr EnumValue<ZelkMaterialType> kZelkMaterialTypeValues[] = {
    {"MT_CUSTOM", MT_CUSTOM}, {"MT_OPACITY", MT_OPACITY},
    {"MT_WATER", MT_WATER},   {"MT_CAR_PAINT", MT_CAR_PAINT},
    {"MT_BUMP", MT_BUMP},     {"MT_CLOTH", MT_CLOTH},
    {"MT_UV", MT_UV},         {"MT_FOLIAGE", MT_FOLIAGE},
    {"MT_MP4", MT_MP4},       {"MT_LANDSCAPE", MT_LANDSCAPE},
};

inline constexpr EnumValue<ZelkEntityType> kZelkEntityTypeValues[] = {
    {"ET_CAMERA", ET_CAMERA},
    {"ET_LIGHT", ET_LIGHT},
    {"ET_SCENE", ET_SCENE},
    {"ET_META", ET_META},
    {"ET_ANIM_CAMERA", ET_ANIM_CAMERA},
    {"ET_SOLAR_POSITION", ET_SOLAR_POSITION},
};

// The Python names repeat the C++ identifiers as they stand, spelling included.
inline constexpr EnumValue<ZelkAnimationCuverType> kZelkAnimationCuverTypeValues[] = {
    {"CT_Bezier", CT_Bezier},
    {"CT_Hermite", CT_Hermite},
    {"CT_PerFrame", CT_PerFrame},
};

// Twelve rows; the placeholder enumerators are exported too, under their own names.
inline constexpr EnumValue<ZelkCameraViewType> kZelkCameraViewTypeValues[] = {
    {"CAMERA_PerspectiveView", CAMERA_PerspectiveView},
    {"CAMERA_TwoPointPerspectiveView", CAMERA_TwoPointPerspectiveView},
    {"CAMERA_WalkView_Placeholder", CAMERA_WalkView_Placeholder},
    {"CAMERA_TopView", CAMERA_TopView},
    {"CAMERA_ButtomView", CAMERA_ButtomView},
    {"CAMERA_FrontView", CAMERA_FrontView},
    {"CAMERA_BackView", CAMERA_BackView},
    {"CAMERA_LeftView", CAMERA_LeftView},
    {"CAMERA_RightView", CAMERA_RightView},
    {"CAMERA_Orthographic", CAMERA_Orthographic},
    {"CAMERA_KrPano_Placeholder", CAMERA_KrPano_Placeholder},
    {"CAMERA_NONE", CAMERA_NONE},
};

// Because every value is also a module attribute, names such as KORVO or Left must not appear in
// any other table.
inline constexpr EnumValue<SyncMode> kSyncModeValues[] = {
    {"KORVO", SyncMode::KORVO},
    {"SOCKET", SyncMode::SOCKET},
};

inline constexpr EnumValue<Handness> kHandnessValues[] = {
    {"Left", Handness::Left},
    {"Right", Handness::Right},
    {"LeftZUp", Handness::LeftZUp},
    {"RightZUp", Handness::RightZUp},
};

// Two rows; like every table here, they are listed in registration order.
inline constexpr EnumValue<FaceClockwise> kFaceClockwiseValues[] = {
    {"CW", FaceClockwise::CW},
    {"CCW", FaceClockwise::CCW},
};
