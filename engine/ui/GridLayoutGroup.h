#pragma once
// Children in a grid of equal cells, filled row by row (startAxis "Horizontal") or column by
// column ("Vertical") from the upper-left corner. The block of cells is placed in the rect by
// childAlignment.
// Scene props: those of LayoutGroup plus "cellSize" [w, h], "spacing" [x, y], "startAxis",
// "constraint" ("Flexible" | "FixedColumnCount" | "FixedRowCount"), "constraintCount".
#include "ui/LayoutGroup.h"

namespace engine {

class GridLayoutGroup : public LayoutGroup {
    ENGINE_COMPONENT(GridLayoutGroup)
public:
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };
    Vec2 cellSize{100, 100};
    Vec2 spacing{0, 0};
    bool startAxisHorizontal = true;
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void Configure(const JsonValue& props) override;
    LayoutSizes CalculateSizes(int axis) const override;
    void ArrangeChildren() override;

    /// Columns and rows used for `count` children in the current rect.
    void GridShape(int count, int& columns, int& rows) const;
};

} // namespace engine
