#pragma once
// A small writer of Direct3D 10/11 shader containers (DXBC) for tests: the container with its
// checksum, the input and output signatures, and shader-model 4.0 tokens assembled from a short
// text. Only what test shaders need is known: declarations, mov, add, mul, mad, dp4, sample, utof,
// ret.
//
// The text, one statement per line (';' starts a comment):
//
//     vs_4_0                                  ; or ps_4_0: the stage, first
//     isgn POSITION 0 v0 xyz                  ; input signature: semantic, index, register, mask
//     isgn TEXCOORD 1 v2 xyzw uint            ; an integer input (uint or sint; float otherwise)
//     osgn SV_Position 0 o0 xyzw position     ; a trailing "position" marks the system value
//     dcl_constantbuffer cb0[20]
//     dcl_sampler s0
//     dcl_resource_texture2d t0
//     dcl_input v0.xyz
//     dcl_input_ps linear v1.xyzw             ; linear, constant, linear_centroid, linear_noperspective
//     dcl_input_ps_siv linear_noperspective v0.xy position
//     dcl_output o1.xyzw
//     dcl_output_siv o0.xyzw position
//     dcl_temps 2
//     mad o0.xyzw, v1.xyzw, cb0[0].xyzw, l(0.25, 0.5, 0, 1)
//     sample o0.xyzw, v1.xyxx, t0.xyzw, s0
//     ret
//
// Source operands take a swizzle (".xyzw", ".x" replicates) and a leading '-' negates.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tools {

// The container checksum: MD5 over everything after the checksum field, with the container's
// own padding of the last block.
void DxbcChecksum(const uint8_t* data, size_t size, uint32_t out[4]);

// Assembles the text into a whole container (ToolError naming the line on a fault).
std::vector<uint8_t> AssembleDxbc(std::string_view text, std::string_view sourceName = "<dxbc>");

} // namespace tools
