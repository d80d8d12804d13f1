// The walker skeleton (skeleton/walker.*) as sprite 0 of a test game:
// 30 frames a second, collision by its bounding box. Its page is plain.
#pragma once

#include <cmath>
#include <string>
#include <vector>

#include "SkeletonGameText.h"
#include "SkeletonModel.h"

namespace walkergame {

using skeletontext::Quoted;

// The header, the page and the sprites block: the walker (from `json`, the
// walker's file unless given) and then `more` sprite lines.
inline std::string Head(const std::string& more, std::string json = "")
{
    if (json.empty()) json = skeletontest::ReadFixture("walker.json");
    return "header { version 17; room_order 0; speed 30 }\n"
           "texture_pages { page 0 0 0 16 8 label p0 }\n"
           "textures { texture { raw 16 8 " + std::string(16 * 8 * 8, 'F') + " } }\n"
           "sprites {\n"
           "  sprite \"walker\" { size 64 64; kind skeleton; frame p0; speed 30 per_second; collision skeleton; "
           "skeleton_version 2; skeleton_json " + Quoted(json) + "; skeleton_atlas " +
           Quoted(skeletontest::ReadFixture("walker.atlas")) + "; skeleton_textures 16 8 0 }\n" + more + "}\n";
}

// The setup pose's edges (left, top, right, bottom) around the region and
// mesh attachments (slots leg, body and head), y down, as the posing model
// places them; empty when the model did not run.
inline std::vector<double> ModelSetupEdges()
{
    using skeletontest::At;
    using skeletontest::Num;
    json_object* model = skeletontest::RunModel(
        R"({"sx": 1, "sy": -1, "x": 0, "y": 0, "poses": [{"anim": "walk", "time": 0}]})", "walker.json",
        "walker.atlas");
    if (!model) return {};
    json_object* slots = At(At(At(model, "poses"), size_t(0)), "slots");
    double l = 1e9, t = 1e9, r = -1e9, b = -1e9;
    for (size_t slot : {0, 1, 3}) {
        json_object* v = At(At(slots, slot), "vertices");
        for (size_t k = 0; k + 1 < json_object_array_length(v); k += 2) {
            l = std::fmin(l, Num(At(v, k))), r = std::fmax(r, Num(At(v, k)));
            t = std::fmin(t, Num(At(v, k + 1))), b = std::fmax(b, Num(At(v, k + 1)));
        }
    }
    json_object_put(model);
    return {l, t, r, b};
}

// Whether a size is the setup pose's: its edges truncated toward zero (an
// edge on a whole number may come out of single-precision sines either side
// of it), the size their difference rounded.
inline bool SizeFits(const std::vector<double>& edges, int width, int height)
{
    auto fits = [](double low, double high, int size) {
        for (double a : {std::trunc(low - 1e-3), std::trunc(low + 1e-3)})
            for (double b : {std::trunc(high - 1e-3), std::trunc(high + 1e-3)})
                if (size == int(std::trunc(b - a + 0.5))) return true;
        return false;
    };
    return fits(edges[0], edges[2], width) && fits(edges[1], edges[3], height);
}

}  // namespace walkergame
