// Scenes 9 and 14: rays from the centre, and the wire-frame cube.
#include "scenes/scenes.h"

#include <cmath>

#include "analysis/spectrum.h"
#include "state/state.h"
#include "gfx/draw.h"
#include "platform/pc.h"
#include "scenes/truncate.h"

static int16_t ray_colour(uint8_t s) { return (s >= 94 && s <= 161) ? 1 : (int16_t)(s / 8 + 64); }

void scene_radial_lines()
{
    for (int16_t x = 0; x < 320; x++) {
        draw_line(160, 100, x, 0, ray_colour(array[0][2 * x]));
        draw_line(160, 100, x, 200, ray_colour(array[1][2 * x]));
    }
}

const CubePoint cube_vertices[8] = {
    {-10, -10, -10}, {-10, 10, -10}, {10, 10, -10}, {10, -10, -10},
    {-10, -10, 10},  {-10, 10, 10},  {10, 10, 10},  {10, -10, 10},
};
const uint8_t cube_path[16] = {0, 1, 2, 3, 0, 4, 5, 1, 2, 6, 5, 4, 7, 3, 7, 6};
CubePoint cube_projected[8];
float cube_scale = 1.5f;

// Each segment goes from its second vertex to its first, in both passes, so
// the erase covers exactly the pixels drawn.
static void draw_cube_path(int16_t colour)
{
    for (int k = 1; k < 16; k++) {
        const CubePoint& a = cube_projected[cube_path[k - 1]];
        const CubePoint& b = cube_projected[cube_path[k]];
        draw_line((int16_t)(b.x + 160), (int16_t)(b.y + 100), (int16_t)(a.x + 160), (int16_t)(a.y + 100), colour);
    }
}

// Mean of four bins, halved: 0..50.
static int32_t displacement(const float* f, int v)
{
    return trunc_i32((f[4 * v + 1] + f[4 * v + 2] + f[4 * v + 3] + f[4 * v + 4]) / 4.0) / 2;
}

static void advance_angle(int16_t& angle)
{
    angle++;
    if (angle >= 360) angle = 0;
}

CubePoint project_cube_vertex(const CubePoint& model, int32_t c0, int32_t c1)
{
    const double degree = 3.141592653589793 / 180.0;
    const int32_t x = model.x + c1, y = model.y - c0, z = model.z;
    const double a = (float)(cube_angle_x * degree);
    const double b = (float)(cube_angle_y * degree);
    const double c = (float)(cube_angle_z * degree);

    // Every rotation result is truncated before the next one uses it.
    const int32_t y1 = trunc_i32(y * std::cos(a) - z * std::sin(a));
    const int32_t z1 = trunc_i32(y * std::sin(a) + z * std::cos(a));
    const int32_t x2 = trunc_i32(x * std::cos(b) - z1 * std::sin(b));
    const int32_t z2 = trunc_i32(x * std::sin(b) + z1 * std::cos(b));
    const int32_t x3 = trunc_i32(x2 * std::cos(c) - y1 * std::sin(c));
    const int32_t y3 = trunc_i32(x2 * std::sin(c) + y1 * std::cos(c));

    // Oblique: depth shifts the point down and to the right by half its value.
    const int16_t px = trunc_i16((x3 + z2 / 2) * (double)cube_scale);
    const int16_t py = trunc_i16((y3 + z2 / 2) * (double)cube_scale);
    return {px, py, (int16_t)z2};
}

void scene_cube()
{
    compute_spectra(array[0], array[1]);
    cube_scale = (fft_data[0][2] + fft_data[1][2]) / 2.0f / 100.0f + 1.5f;

    draw_cube_path(1);

    // The angles advance after every vertex, which twists the figure a little.
    for (int v = 0; v < 8; v++) {
        cube_projected[v] =
            project_cube_vertex(cube_vertices[v], displacement(fft_data[0], v), displacement(fft_data[1], v));
        advance_angle(cube_angle_x);
        advance_angle(cube_angle_y);
        advance_angle(cube_angle_z);
    }

    draw_cube_path((int16_t)(cube_colour & 0xFF));
    dos_delay(25);
}

void pick_cube() { cube_colour = (uint16_t)(random_below(254) + 2); }
