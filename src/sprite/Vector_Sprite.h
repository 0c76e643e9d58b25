#pragma once
// Vector sprite drawing switches: anti-aliased edges (draw_enable_swf_aa) and their strength
// from 0 to 1 (draw_set_swf_aa_level).
extern bool g_SwfAAEnabled;
extern float g_SwfAALevel;
