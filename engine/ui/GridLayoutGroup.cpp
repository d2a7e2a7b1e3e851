/*
 * Lays children out in equal cells. GridShape turns a child count into columns and rows, and both
 * CalculateSizes and ArrangeChildren go through it, so the reported size and the placement follow
 * the same grid for the same count and rect. ArrangeChildren then aligns the whole block of cells
 * inside the padding and hands each cell to PlaceChild, one axis at a time.
 */
#include "ui/GridLayoutGroup.h"

#include "core/JsonColor.h"

#include <algorithm>
#include <cmath>

namespace engine {

void GridLayoutGroup::Configure(const JsonValue& props) {
    LayoutGroup::Configure(props);
    cellSize = JsonVec2(props, "cellSize", cellSize);
    // A single number sets the gap on both axes.
    if (auto it = props.find("spacing"); it != props.end() && it->is_number())
        spacing = {it->get<float>(), it->get<float>()};
    else spacing = JsonVec2(props, "spacing", spacing);
    startAxisHorizontal = JsonString(props, "startAxis", startAxisHorizontal ? "Horizontal" : "Vertical") != "Vertical";
    std::string c = JsonString(props, "constraint");
    if (c == "FixedColumnCount") constraint = Constraint::FixedColumnCount;
    else if (c == "FixedRowCount") constraint = Constraint::FixedRowCount;
    else if (c == "Flexible") constraint = Constraint::Flexible;
    constraintCount = std::max(1, JsonInt(props, "constraintCount", constraintCount));
}

void GridLayoutGroup::GridShape(int count, int& columns, int& rows) const {
    count = std::max(count, 1);
    int fixed = std::max(1, constraintCount);
    if (constraint == Constraint::FixedColumnCount) {
        columns = std::min(fixed, count);
        // Rounds up: 7 children in 3 columns give (7 + 2) / 3 = 3 rows.
        rows = (count + fixed - 1) / fixed;
    } else if (constraint == Constraint::FixedRowCount) {
        rows = std::min(fixed, count);
        columns = (count + fixed - 1) / fixed;
    } else {
        float width = GetNode()->RectSize().x - padding.left - padding.right;
        // n cells need n - 1 gaps, so one extra gap is added to the width before dividing: 320
        // wide, cells of 100, spacing 10 gives 330 / 110 = 3. The small term keeps an exact fit
        // from rounding down to 2, and the max avoids dividing by zero.
        int fit = int(std::floor((width + spacing.x + 0.001f) / std::max(1.f, cellSize.x + spacing.x)));
        columns = std::clamp(fit, 1, count);
        rows = (count + columns - 1) / columns;
    }
}

LayoutSizes GridLayoutGroup::CalculateSizes(int axis) const {
    int n = int(LayoutChildren().size());
    int columns = 1, rows = 1;
    GridShape(n, columns, rows);
    // GridShape counts zero children as one; an empty grid must measure as its padding alone.
    if (n == 0) columns = rows = 0;
    float size = axis == 0 ? columns * cellSize.x + std::max(0, columns - 1) * spacing.x + padding.left + padding.right
                           : rows * cellSize.y + std::max(0, rows - 1) * spacing.y + padding.top + padding.bottom;
    return {size, size, 0};
}

void GridLayoutGroup::ArrangeChildren() {
    auto children = LayoutChildren();
    int n = int(children.size());
    if (n == 0) return;
    int columns = 1, rows = 1;
    GridShape(n, columns, rows);
    Vec2 rect = GetNode()->RectSize();
    float blockW = columns * cellSize.x + (columns - 1) * spacing.x;
    float blockH = rows * cellSize.y + (rows - 1) * spacing.y;
    float innerW = rect.x - padding.left - padding.right;
    float innerH = rect.y - padding.top - padding.bottom;
    float x0 = padding.left + (innerW - blockW) * AlignmentFactor(childAlignment, 0);
    float y0 = padding.top + (innerH - blockH) * AlignmentFactor(childAlignment, 1);
    for (int i = 0; i < n; ++i) {
        // With 5 children in 3 columns and 2 rows, child 4 lands in column 1, row 1 when filling
        // by rows, and column 2, row 0 when filling by columns.
        int col = startAxisHorizontal ? i % columns : i / rows;
        int row = startAxisHorizontal ? i / columns : i % rows;
        PlaceChild(children[std::size_t(i)], 0, x0 + col * (cellSize.x + spacing.x), cellSize.x);
        PlaceChild(children[std::size_t(i)], 1, y0 + row * (cellSize.y + spacing.y), cellSize.y);
    }
}

ENGINE_REGISTER_COMPONENT(GridLayoutGroup)

} // namespace engine
