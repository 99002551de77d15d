/*
 * Runs ComputePlacement over a table of form rectangles and stored settings and compares the whole
 * result. The stored values are text, so the rows also cover blanks, padding and words in place of
 * numbers. No window or settings store is needed.
 */
#include "common/Placement.h"

#include <gtest/gtest.h>

using qm::ComputePlacement;
using qm::Placement;
using qm::StoredPlacement;
using qm::WindowRect;

TEST(Placement, Table) {
    struct Case {
        const char* what;
        // Left, top, width and height. These are the values to fall back on when a stored one is
        // missing or refused.
        WindowRect form;
        // Width, height, left and top, so the order differs from WindowRect: {"640", "480", "12",
        // "34"} leads to {12, 34, 640, 480}.
        StoredPlacement stored;
        // With 1024 by 768, a form of 1200 by 900 shrinks to 896 by 672. Its top moves from 100 to
        // 768 - 672 = 96, while left stays at 100 because 996 still fits.
        int screenW, screenH;
        // The flag means maximized. A width of 400 that overhangs on the right is centred at (1024
        // - 400) / 2 = 312; a height of 300 that overhangs below goes to 768 - 300 = 468.
        Placement expected;
    } cases[] = {
        {"nothing stored keeps the form",
         {10, 20, 800, 600},
         {},
         1024,
         768,
         {{10, 20, 800, 600}, false}},
        {"nothing stored, form larger than the screen shrinks to 7/8 and moves on screen",
         {100, 100, 1200, 900},
         {},
         1024,
         768,
         {{100, 96, 896, 672}, false}},
        {"stored size and position",
         {0, 0, 800, 600},
         {"640", "480", "12", "34"},
         1024,
         768,
         {{12, 34, 640, 480}, false}},
        {"values are trimmed",
         {0, 0, 800, 600},
         {" 640 ", "\t480", " 12", "34 "},
         1024,
         768,
         {{12, 34, 640, 480}, false}},
        {"screen size opens maximized, position unread",
         {5, 6, 800, 600},
         {"1024", "768", "900", "900"},
         1024,
         768,
         {{5, 6, 800, 600}, true}},
        {"width without height keeps the form's height",
         {0, 0, 800, 600},
         {"640", "", "", ""},
         1024,
         768,
         {{0, 0, 640, 600}, false}},
        {"zero or negative sizes keep the form's",
         {0, 0, 800, 600},
         {"0", "-5", "", ""},
         1024,
         768,
         {{0, 0, 800, 600}, false}},
        {"size beyond the screen keeps the form's",
         {0, 0, 800, 600},
         {"5000", "4000", "", ""},
         1024,
         768,
         {{0, 0, 800, 600}, false}},
        {"junk numbers count as zero",
         {0, 0, 800, 600},
         {"wide", "", "x", "y"},
         1024,
         768,
         {{0, 0, 800, 600}, false}},
        {"overhanging right edge is centred",
         {0, 0, 800, 600},
         {"400", "300", "1900", "10"},
         1024,
         768,
         {{312, 10, 400, 300}, false}},
        {"overhanging bottom sits on the bottom edge",
         {0, 0, 800, 600},
         {"400", "300", "10", "700"},
         1024,
         768,
         {{10, 468, 400, 300}, false}},
        {"negative position is pulled onto the screen",
         {0, 0, 800, 600},
         {"400", "300", "-50", "-20"},
         1024,
         768,
         {{0, 0, 400, 300}, false}},
        {"missing left and top keep the form's",
         {30, 40, 800, 600},
         {"400", "300", "", ""},
         1024,
         768,
         {{30, 40, 400, 300}, false}},
    };
    // The row's description is printed on failure, as all rows share this one check.
    for (const auto& c : cases)
        EXPECT_EQ(ComputePlacement(c.form, c.stored, c.screenW, c.screenH), c.expected) << c.what;
}
