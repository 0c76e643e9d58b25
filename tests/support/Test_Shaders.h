#pragma once
// Shader texts for the test assembler that several test programs use.

// Transforms the position by the world-view-projection matrix, the fifth of tq_Matrices
// (registers 16 to 19), and passes the colour on.
inline constexpr const char* kTransformColourVertexText = R"(vs_4_0
isgn POSITION 0 v0 xyz
isgn COLOR 0 v1 xyzw
osgn SV_Position 0 o0 xyzw position
osgn COLOR 0 o1 xyzw
dcl_constantbuffer cb0[20]
dcl_input v0.xyz
dcl_input v1.xyzw
dcl_output_siv o0.xyzw position
dcl_output o1.xyzw
dcl_temps 1
mov r0.xyz, v0.xyz
mov r0.w, l(1.0)
dp4 o0.x, r0.xyzw, cb0[16].xyzw
dp4 o0.y, r0.xyzw, cb0[17].xyzw
dp4 o0.z, r0.xyzw, cb0[18].xyzw
dp4 o0.w, r0.xyzw, cb0[19].xyzw
mov o1.xyzw, v1.xyzw
ret
)";
