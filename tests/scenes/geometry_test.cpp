// Radial lines and the cube: colours, the truncations and the twist.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "state/state.h"
#include "gfx/draw.h"
#include "scenes/effects_fixture.h"
#include "scenes/scenes.h"

namespace {

// Sets samples, angles and scale in the shared globals, draws one frame with scene_radial_lines or
// scene_cube, and reads the result back from video memory or cube_projected. Where no expected
// values are given by hand, reference_vertex works them out from the same inputs. A frame of the
// cube moves the angle globals on, so the tests set them again before measuring a new start.
// SceneTest supplies silent samples (128), zeroed bins and a screen filled with colour 1.
class RadialLines : public SceneTest {};

// The expected loud colours fit 64 + sample / 8: 93 gives 64 + 11 = 75 and 162 gives 64 + 20 = 84.
// Samples 94 to 161 count as quiet, so the cases sit on both sides of each limit.
TEST_F(RadialLines, QuietSamplesGiveTheBackgroundColour)
{
    // clang-format off
    struct Case { uint8_t sample; uint8_t colour; } cases[] = {
        {0, 64}, {93, 75}, {94, 1}, {128, 1}, {161, 1}, {162, 84}, {255, 95},
    };
    // clang-format on
    std::memset(video_window(), 7, 65536);
    // Column x of the top edge takes sample 2x, so case 6 sets sample 520 and is checked at column
    // 260. The samples in between stay at 128.
    for (int k = 0; k < 7; k++) array[0][2 * (40 * k + 20)] = cases[k].sample;
    std::memset(array[1], 162, 1025);
    scene_radial_lines();
    for (int k = 0; k < 7; k++) EXPECT_EQ(at(40 * k + 20, 0), cases[k].colour) << "sample " << (int)cases[k].sample;
    for (int x = 40; x < 280; x++) EXPECT_EQ(at(x, 199), 84) << "lower ray " << x;
    EXPECT_EQ(at(0, 100), 7) << "the side triangles are never drawn";
    EXPECT_EQ(at(319, 100), 7);
    // The visible picture ends at 200 * 320 = 64000; the remaining 1536 bytes of the window must
    // keep their fill.
    for (int i = 64000; i < 65536; i++) ASSERT_EQ(video_window()[i], 7) << "row 200 is dropped";
}

// The projection written out plainly, for comparison.
CubePoint reference_vertex(const CubePoint& m, int c0, int c1, int ax, int ay, int az, float scale)
{
    // The angle is rounded to float before the double sine and cosine, because a last-digit
    // difference can move a later truncation by a whole unit.
    const double k = 3.141592653589793 / 180.0;
    double a = (float)(ax * k), b = (float)(ay * k), c = (float)(az * k);
    int x = m.x + c1, y = m.y - c0, z = m.z;
    // Each turn truncates toward zero before the next one uses the result, so the order x, y, z
    // matters. With y = -10, z = 10 and 1 degree, -10.17 becomes -10 and 9.82 becomes 9.
    int y1 = (int)(y * cos(a) - z * sin(a)), z1 = (int)(y * sin(a) + z * cos(a));
    int x2 = (int)(x * cos(b) - z1 * sin(b)), z2 = (int)(x * sin(b) + z1 * cos(b));
    int x3 = (int)(x2 * cos(c) - y1 * sin(c)), y3 = (int)(x2 * sin(c) + y1 * cos(c));
    return {(int16_t)((x3 + z2 / 2) * (double)scale), (int16_t)((y3 + z2 / 2) * (double)scale), (int16_t)z2};
}

class Cube : public SceneTest {};

TEST_F(Cube, EachVertexTurnsOneDegreeFurtherAndAnglesEndEightOn)
{
    // clang-format off
    struct Case { int16_t ax, ay, az; } cases[] = {{10, 200, 37}, {355, 359, 352}, {90, 180, 270}};
    // clang-format on
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ax);
        cube_angle_x = c.ax, cube_angle_y = c.ay, cube_angle_z = c.az;
        scene_cube();  // silence: no displacement, scale 1.5
        EXPECT_EQ(cube_scale, 1.5f);
        for (int v = 0; v < 8; v++) {
            CubePoint e =
                reference_vertex(cube_vertices[v], 0, 0, (c.ax + v) % 360, (c.ay + v) % 360, (c.az + v) % 360, 1.5f);
            EXPECT_EQ(cube_projected[v].x, e.x) << "vertex " << v;
            EXPECT_EQ(cube_projected[v].y, e.y) << "vertex " << v;
            EXPECT_EQ(cube_projected[v].z, e.z) << "vertex " << v;
        }
        // The eight vertices take one degree each, wrapping at 360: from 355, vertex 5 is turned
        // by 0 and the frame ends at 3.
        EXPECT_EQ(cube_angle_x, (c.ax + 8) % 360);
        EXPECT_EQ(cube_angle_y, (c.ay + 8) % 360);
        EXPECT_EQ(cube_angle_z, (c.az + 8) % 360);
    }
}

TEST_F(Cube, AVertexAtAngleZeroIsOnlyProjected)
{
    // From 353 the last vertex of the frame sees all three angles at 0 (359 + 1).
    cube_angle_x = cube_angle_y = cube_angle_z = 353;
    scene_cube();
    EXPECT_EQ(cube_projected[7].x, 22) << "(10 + 10 div 2) x 1.5";
    EXPECT_EQ(cube_projected[7].y, -7) << "(-10 + 5) x 1.5 truncates toward zero";
    EXPECT_EQ(cube_projected[7].z, 10);
}

TEST_F(Cube, DepthHalvesTowardZeroAndScaleTruncatesLast)
{
    // clang-format off
    struct Case { CubePoint model; int c0, c1; float scale; CubePoint expected; } cases[] = {
        {{0, 0, 7}, 0, 0, 1.5f, {4, 4, 7}},          // 3 x 1.5
        {{0, 0, -7}, 0, 0, 1.5f, {-4, -4, -7}},      // -3 x 1.5, not -4 x 1.5
        {{0, 0, 7}, 0, 0, 2.5f, {7, 7, 7}},
        {{-10, 10, -10}, 3, 5, 1.5f, {-15, 3, -10}}, // x -5, y 7 before turning
        {{10, -10, 10}, 50, 50, 2.0f, {130, -110, 10}},  // (60 + 5, -60 + 5) x 2
    };
    // clang-format on
    cube_angle_x = cube_angle_y = cube_angle_z = 0;
    for (const Case& c : cases) {
        cube_scale = c.scale;
        // Calling the projection directly bypasses the spectrum, so scale and displacement are
        // exactly those of the case. For the fourth case y is 10 - 3 = 7, and (7 - 5) x 1.5 = 3.
        CubePoint p = project_cube_vertex(c.model, c.c0, c.c1);
        EXPECT_EQ(p.x, c.expected.x) << c.model.z << " " << c.scale;
        EXPECT_EQ(p.y, c.expected.y) << c.model.z << " " << c.scale;
        EXPECT_EQ(p.z, c.expected.z);
    }
}

TEST_F(Cube, BinsPushTheCornersAndScaleTheFigure)
{
    for (int i = 0; i < 512; i++) array[0][i] = array[1][i] = (uint8_t)(i % 16 < 8 ? 255 : 0);
    cube_angle_x = cube_angle_y = cube_angle_z = 0;
    scene_cube();  // computes the spectra itself
    // Bin 2 of both channels is averaged: 40 and 60 would give 50 / 100 + 1.5 = 2.0.
    EXPECT_EQ(cube_scale, (fft_data[0][2] + fft_data[1][2]) / 2.0f / 100.0f + 1.5f);
    for (int v = 0; v < 8; v++) {
        // Vertex v averages bins 4v + 1 to 4v + 4, leaving out bin 0. The mean is truncated before
        // the integer halving: 41.75 becomes 41, then 20.
        auto d = [&](const float* f) {
            return (int)((f[4 * v + 1] + f[4 * v + 2] + f[4 * v + 3] + f[4 * v + 4]) / 4.0) / 2;
        };
        // Channel 0 moves the corner in y and channel 1 in x. The angles started at 0, so vertex v
        // is turned by v degrees.
        CubePoint e = reference_vertex(cube_vertices[v], d(fft_data[0]), d(fft_data[1]), v, v, v, cube_scale);
        EXPECT_EQ(cube_projected[v].x, e.x) << "vertex " << v;
        EXPECT_EQ(cube_projected[v].y, e.y) << "vertex " << v;
    }
}

TEST_F(Cube, EraseCoversExactlyWhatWasDrawnAndEachFrameWaits25ms)
{
    cube_angle_x = 10, cube_angle_y = 100, cube_angle_z = 250;
    cube_colour = 0x1C8;  // low byte 200
    for (int frame = 0; frame < 9; frame++) {
        // Only one channel gets new samples per frame, in turn, so the figure has to be erased
        // while the other channel's data stays.
        for (int i = 0; i < 1025; i++) array[frame % 2][i] = (uint8_t)((i * (frame + 3)) % 256);
        uint64_t before = f.machine.clock.now_us();
        scene_cube();
        uint64_t spent = f.machine.clock.now_us() - before;
        EXPECT_GE(spent, 25000u);
        EXPECT_LT(spent, 30000u);
    }
    // Copied first, because the expected figure is drawn into the same video window.
    std::vector<uint8_t> shown = screen();
    std::memset(video_window(), 1, 65536);
    // cube_projected still holds the last frame's corners; 16 path points make 15 edges, centred
    // on (160, 100).
    for (int k = 1; k < 16; k++) {
        const CubePoint& a = cube_projected[cube_path[k - 1]];
        const CubePoint& b = cube_projected[cube_path[k]];
        draw_line(b.x + 160, b.y + 100, a.x + 160, a.y + 100, 200);
    }
    EXPECT_TRUE(shown == screen()) << "only this frame's figure, in colour 200, on colour 1";
}

}  // namespace
