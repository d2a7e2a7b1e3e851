#pragma once
// The pooled egg and stone objects of Game 4 and its stepwise variant: one pool of hidden,
// reusable objects per kind (0 egg, 1 stone), each object named with its kind's digit. An object
// is made from its template only while its pool holds fewer than two, so a run never destroys
// one. Main thread only.
#include "core/Node.h"

#include <array>
#include <deque>

namespace EggStonePools {

enum Kind { Egg = 0, Stone = 1 };

inline constexpr std::array<const char*, 2> TEMPLATES = {"Prefabs/Image_Eggs", "Prefabs/Image_Stone"};

/// Hidden objects per kind, oldest first.
using Pools = std::array<std::deque<engine::NodeRef>, 2>;

/// A shown object of `kind` with an opaque white picture: the oldest pooled one when its pool
/// holds two or more, else a new one from the template under `parent`. nullptr when none can be
/// made (no engine, or the template is missing).
engine::Node* Take(Pools& pools, int kind, engine::Node* parent);
/// Hides `object`, stops its clip, keeps it under `holder` and returns it to its kind's pool.
void Return(Pools& pools, engine::Node* object, engine::Node* holder);
/// Logs each template the assets lack, naming `game`.
void CheckTemplates(const char* game);

} // namespace EggStonePools
