/*
 * Exercises the grid builtins, from single cells to regions, disks, copies between grids,
 * statistics, searches, sorting, shuffling, resizing and reading from text. Most steps run a
 * builtin through Call and read cells back; the release mode test also uses the C++ functions that
 * get and set one cell. Ds_SelectGridAccessors switches the reports on or off, but a position
 * outside the grid must leave the cells unchanged either way. Bounds messages and warnings are
 * printed, so tests capture the output, while a bad grid id arrives as an error read with
 * TakeError or TookBadId.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/ds_grid.h"
#include "data/ds_test_support.h"
#include "runtime/random.h"

using namespace dst;

namespace {

class DsGridTest : public DsTest {
 protected:
  int32_t NewGrid(int w, int h) { return Call("ds_grid_create", {N(w), N(h)}).Id(); }
  // Cells uses the returned pointer without a check, so the id must be that of a live grid.
  DsGrid* Grid(int32_t id) { return static_cast<DsGrid*>(DsGridTable.Get(id)); }
  void Set(int32_t g, int x, int y, RValue v) { Call("ds_grid_set", {N(g), N(x), N(y), v}); }
  double Get(int32_t g, int x, int y) { return Call("ds_grid_get", {N(g), N(x), N(y)}).Real(); }
  // The grid's reals row by row, for comparing whole grids.
  std::vector<double> Cells(int32_t g) {
    // Reads the real field without looking at the kind, so it suits only grids whose cells hold
    // reals. Cell (x, y) ends up at x + y * width, an index the shuffle test relies on.
    std::vector<double> out;
    DsGrid* grid = Grid(g);
    for (int y = 0; y < grid->Height(); ++y) {
      for (int x = 0; x < grid->Width(); ++x) out.push_back(grid->Cell(x, y)->real);
    }
    return out;
  }
};

TEST_F(DsGridTest, EmptyGridsKeepTheirDimensions) {
  // The width of 5 is remembered even though a height of 0 leaves no cells.
  const int32_t g = NewGrid(5, 0);
  EXPECT_EQ(Call("ds_grid_width", {N(g)}).Real(), 5);
  EXPECT_EQ(Call("ds_grid_height", {N(g)}).Real(), 0);
  // With no cell to start from, the maximum is undefined, whereas the sum of nothing is 0.
  EXPECT_TRUE(Call("ds_grid_get_max", {N(g), N(0), N(0), N(4), N(4)}).IsUndefined());
  EXPECT_EQ(Call("ds_grid_get_sum", {N(g), N(0), N(0), N(4), N(4)}).Real(), 0);
  Call("ds_grid_shuffle", {N(g)});
  Call("ds_grid_set_region", {N(g), N(0), N(0), N(4), N(4), N(1)});
  // A negative dimension makes no cells.
  const int32_t n = NewGrid(-3, 4);
  // The width of -3 is stored as 0, so the disk below finds no cell to write.
  EXPECT_EQ(Call("ds_grid_width", {N(n)}).Real(), 0);
  Call("ds_grid_set_disk", {N(n), N(0), N(0), N(10), N(1)});
  EXPECT_EQ(TakeError(), "");
}

TEST_F(DsGridTest, CellOperations) {
  const int32_t g = NewGrid(3, 3);
  Set(g, 0, 0, S("ab"));
  Call("ds_grid_add", {N(g), N(0), N(0), S("cd")});
  EXPECT_EQ(Call("ds_grid_get", {N(g), N(0), N(0)}).Text(), "abcd");
  Call("ds_grid_multiply", {N(g), N(0), N(0), N(3)});  // strings do not multiply
  EXPECT_EQ(Call("ds_grid_get", {N(g), N(0), N(0)}).Text(), "abcd");
  Call("ds_grid_add", {N(g), N(0), N(0), N(2)});  // one string: a set
  EXPECT_EQ(Get(g, 0, 0), 2);
  // The cell holds the number 2, so this is again a set: the result is the text "2.5", not 4.5.
  Call("ds_grid_add", {N(g), N(0), N(0), S("2.5")});
  EXPECT_EQ(Call("ds_grid_get", {N(g), N(0), N(0)}).Text(), "2.5");
  Set(g, 1, 0, I32(4));
  // The int32 cell has to become a real, or the 0.5 would be lost.
  Call("ds_grid_add", {N(g), N(1), N(0), N(0.5)});
  Result sum = Call("ds_grid_get", {N(g), N(1), N(0)});
  EXPECT_EQ(sum.Kind(), VALUE_REAL);
  EXPECT_EQ(sum.Real(), 4.5);
  Call("ds_grid_multiply", {N(g), N(1), N(0), N(2)});
  EXPECT_EQ(Get(g, 1, 0), 9);
  // A long join is kept whole.
  const std::string big(1500, 'x');
  Set(g, 2, 2, S(big.c_str()));
  Call("ds_grid_add", {N(g), N(2), N(2), S(big.c_str())});
  EXPECT_EQ(Call("ds_grid_get", {N(g), N(2), N(2)}).Text().size(), 3000u);

  // Column 3 is one past the last column of a 3 by 3 grid. The add is reported as writing, and the
  // failed read leaves its result undefined.
  const std::string printed = CaptureOutput([&] {
    Call("ds_grid_add", {N(g), N(3), N(0), N(1)});
    EXPECT_TRUE(Call("ds_grid_get", {N(g), N(-1), N(0)}).IsUndefined());
    Call("ds_grid_set", {N(g), N(0), N(7), N(1)});
  });
  EXPECT_NE(printed.find("Grid 0, index out of bounds writing [3,0] - size is [3,3]"), std::string::npos);
  EXPECT_NE(printed.find("Grid 0, index out of bounds reading [-1,0] - size is [3,3]"), std::string::npos);
  EXPECT_NE(printed.find("Grid 0, index out of bounds writing [0,7] - size is [3,3]"), std::string::npos);

  // The post form returns the value it replaced, first the 0 of a new cell and then 5. The pre
  // form returns the value just stored.
  EXPECT_EQ(Call("ds_grid_set_post", {N(g), N(1), N(1), N(5)}).Real(), 0);
  EXPECT_EQ(Call("ds_grid_set_post", {N(g), N(1), N(1), N(6)}).Real(), 5);
  EXPECT_EQ(Call("ds_grid_set_pre", {N(g), N(1), N(1), N(7)}).Real(), 7);
}

TEST_F(DsGridTest, RegionsDisksAndGridRegions) {
  const int32_t g = NewGrid(5, 5);
  Call("ds_grid_set_region", {N(g), N(3), N(3), N(1), N(1), N(2)});  // corners in any order
  // Columns -5 to 1 and rows 0 to 9 are cut to columns 0 and 1 and rows 0 to 4.
  Call("ds_grid_add_region", {N(g), N(-5), N(0), N(1), N(9), N(1)});  // cut to the grid
  Call("ds_grid_multiply_region", {N(g), N(0), N(0), N(0), N(0), N(10)});
  // In column 1, rows 1 to 3, the set of 2 and the add of 1 overlap to give 3. The corner got 1
  // from the add and was then multiplied by 10.
  const std::vector<double> want = {10, 1, 0, 0, 0,  //
                                    1,  3, 2, 2, 0,  //
                                    1,  3, 2, 2, 0,  //
                                    1,  3, 2, 2, 0,  //
                                    1,  1, 0, 0, 0};
  EXPECT_EQ(Cells(g), want);

  const int32_t d = NewGrid(5, 5);
  Call("ds_grid_set_disk", {N(d), N(2), N(2), N(0), N(1)});  // radius 0: the centre only
  EXPECT_EQ(Call("ds_grid_get_sum", {N(d), N(0), N(0), N(4), N(4)}).Real(), 1);
  // The centre and its four direct neighbours each gain 1, which takes the sum from 1 to 6.
  // Diagonal cells lie about 1.41 away and stay out.
  Call("ds_grid_add_disk", {N(d), N(2), N(2), N(1), N(1)});  // the boundary belongs to the disk
  EXPECT_EQ(Call("ds_grid_get_sum", {N(d), N(0), N(0), N(4), N(4)}).Real(), 6);
  // A radius of 1.5 round the corner reaches (1,1), and every cell within it is 0. The 2 at (2,2)
  // is about 2.83 away and keeps its value.
  Call("ds_grid_multiply_disk", {N(d), N(0), N(0), N(1.5), N(3)});
  EXPECT_EQ(Get(d, 0, 0), 0);
  EXPECT_EQ(Get(d, 2, 2), 2);

  // Copying a region onto itself one column right does not smear.
  const int32_t s = NewGrid(4, 1);
  for (int x = 0; x < 4; ++x) Set(s, x, 0, N(x + 1));
  // Source cells 0 to 2 of 1, 2, 3, 4 go to position 1. Copying in place from left to right would
  // read cells already overwritten and give 1, 1, 1, 1.
  Call("ds_grid_set_grid_region", {N(s), N(s), N(0), N(0), N(2), N(0), N(1), N(0)});
  EXPECT_EQ(Cells(s), (std::vector<double>{1, 1, 2, 3}));
  // The shift to the left is the opposite overlap, where copying in place from right to left would
  // smear.
  Call("ds_grid_set_grid_region", {N(s), N(s), N(1), N(0), N(3), N(0), N(0), N(0)});
  EXPECT_EQ(Cells(s), (std::vector<double>{1, 2, 3, 3}));
  // A negative position moves the source start; the destination cuts the rest.
  const int32_t t = NewGrid(3, 1);
  // Position -1 drops the first source cell, so the 2, 3, 3 that follow it are added to zeros.
  Call("ds_grid_add_grid_region", {N(t), N(s), N(0), N(0), N(3), N(0), N(-1), N(0)});
  EXPECT_EQ(Cells(t), (std::vector<double>{2, 3, 3}));
  // At position 2 only the first source cell, a 1, lands inside the grid, so 3 * 1 leaves the row
  // as it was.
  Call("ds_grid_multiply_grid_region", {N(t), N(s), N(0), N(0), N(3), N(0), N(2), N(0)});
  EXPECT_EQ(Cells(t), (std::vector<double>{2, 3, 3}));
  Call("ds_grid_set_grid_region", {N(t), N(42), N(0), N(0), N(3), N(0), N(0), N(0)});
  EXPECT_TRUE(TookBadId());
}

TEST_F(DsGridTest, StatisticsAndSearches) {
  const int32_t g = NewGrid(3, 2);
  Set(g, 0, 0, N(2));
  // The int32 is there to separate the statistics that read every number from those that take
  // plain reals only.
  Set(g, 1, 0, I32(4));
  Set(g, 2, 1, N(6));
  // Written after (2,1) but visited before it, so the results show walk order and not the order of
  // writing.
  Set(g, 2, 0, N(6.000000001));
  // The sum reads every cell as a number; the mean and the disk statistics take plain reals only.
  EXPECT_DOUBLE_EQ(Call("ds_grid_get_sum", {N(g), N(0), N(0), N(2), N(1)}).Real(), 18.000000001);
  // The mean leaves the int32 4 out of both the sum and the count: 2 + 6.000000001 + 6 and two
  // zeros over 5 cells, not 6.
  EXPECT_DOUBLE_EQ(Call("ds_grid_get_mean", {N(g), N(0), N(0), N(2), N(1)}).Real(), 14.000000001 / 5);
  // The disk covers (0,0), (1,0), (2,0) and (1,1). Without the int32 in the centre that is 2 +
  // 6.000000001 + 0.
  EXPECT_DOUBLE_EQ(Call("ds_grid_get_disk_sum", {N(g), N(1), N(0), N(1)}).Real(), 8.000000001);
  // Equal maxima: the earliest in the walk (column by column) stays.
  EXPECT_EQ(Call("ds_grid_get_max", {N(g), N(0), N(0), N(2), N(1)}).Real(), 6.000000001);
  EXPECT_EQ(Call("ds_grid_get_min", {N(g), N(0), N(0), N(2), N(1)}).Real(), 0);
  EXPECT_EQ(Call("ds_grid_value_exists", {N(g), N(0), N(0), N(2), N(1), N(6)}).Real(), 1);
  EXPECT_EQ(Call("ds_grid_value_x", {N(g), N(0), N(0), N(2), N(1), N(6)}).Real(), 2);
  // 6.000000001 lies within the precision of 6, so the search stops at (2,0) before it reaches the
  // exact 6 at (2,1).
  EXPECT_EQ(Call("ds_grid_value_y", {N(g), N(0), N(0), N(2), N(1), N(6)}).Real(), 0);
  EXPECT_EQ(Call("ds_grid_value_x", {N(g), N(0), N(0), N(2), N(1), N(99)}).Real(), -1);
  EXPECT_EQ(Call("ds_grid_value_y", {N(g), N(0), N(0), N(2), N(1), N(99)}).Real(), -1);
  EXPECT_EQ(Call("ds_grid_value_disk_exists", {N(g), N(0), N(0), N(1), N(2)}).Real(), 1);
  // A radius of 0.5 holds only the cell (2,1), so this search finds the lower 6 and its row is 1.
  EXPECT_EQ(Call("ds_grid_value_disk_x", {N(g), N(2), N(1), N(0.5), N(6)}).Real(), 2);
  EXPECT_EQ(Call("ds_grid_value_disk_y", {N(g), N(2), N(1), N(0.5), N(6)}).Real(), 1);
  EXPECT_EQ(Call("ds_grid_get_disk_mean", {N(g), N(0), N(0), N(0.2)}).Real(), 2);

  // One string among the numbers is enough to set off the mixed values warning.
  Set(g, 0, 1, S("s"));
  std::string printed = CaptureOutput([&] {
    Call("ds_grid_get_max", {N(g), N(0), N(0), N(2), N(1)});
    Call("ds_grid_get_min", {N(g), N(0), N(0), N(2), N(1)});
    Call("ds_grid_get_disk_max", {N(g), N(0), N(0), N(5)});
    Call("ds_grid_get_disk_min", {N(g), N(0), N(0), N(5)});
  });
  const std::string maxWarning = "Warning:: ds_grid_get_max called on grid with mix of strings and numerical values";
  ASSERT_NE(printed.find(maxWarning), std::string::npos);
  // The disk maximum prints the same name as the region maximum, so the text must occur twice. The
  // second search starts one character after the first hit.
  EXPECT_NE(printed.find(maxWarning, printed.find(maxWarning) + 1), std::string::npos);  // disk max too
  EXPECT_NE(printed.find("Warning:: ds_grid_get_min called"), std::string::npos);
  EXPECT_NE(printed.find("Warning:: ds_grid_get_disk_min called"), std::string::npos);
  // Mode 0 silences this warning as well as the bounds messages.
  Ds_SelectGridAccessors(0);
  printed = CaptureOutput([&] { Call("ds_grid_get_max", {N(g), N(0), N(0), N(2), N(1)}); });
  EXPECT_EQ(printed, "");
}

// Release mode drops the reports, never the checks.
TEST_F(DsGridTest, ReleaseModeKeepsTheBoundsCheck) {
  const int32_t g = NewGrid(2, 2);
  Set(g, 0, 0, N(5));
  Ds_SelectGridAccessors(0);
  const std::string printed = CaptureOutput([&] {
    // These calls go past the width, below zero, far past the height and to an id with no grid.
    // None may print, report or write.
    Call("ds_grid_set", {N(g), N(2), N(0), N(1)});
    Call("ds_grid_set", {N(g), N(-1), N(1), N(1)});
    Call("ds_grid_set", {N(g), N(0), N(1000000), N(1)});
    Call("ds_grid_set", {N(9), N(0), N(0), N(1)});
    EXPECT_TRUE(Call("ds_grid_get", {N(g), N(0), N(2)}).IsUndefined());
    EXPECT_TRUE(Call("ds_grid_get", {N(9), N(0), N(0)}).IsUndefined());
    EXPECT_EQ(DsGridGetCell(9, 0, 0), nullptr);
    // For a live grid the direct getter answers a bad position with cell (0,0) and not with null.
    // Null means that the id has no grid.
    EXPECT_EQ(DsGridGetCell(g, 5, 5), Grid(g)->Cell(0, 0));
    RValue v = N(3);
    // The setter ignores the column -1, so the value 3 reaches only (1,1).
    DsGridSetCell(g, -1, 0, &v);
    DsGridSetCell(g, 1, 1, &v);
  });
  EXPECT_EQ(printed, "");
  EXPECT_EQ(TakeError(), "");
  EXPECT_EQ(Cells(g), (std::vector<double>{5, 0, 0, 3}));
  const int32_t empty = NewGrid(0, 0);
  // A grid without cells has no (0,0) to fall back on, so the caller gets a pointer to an
  // undefined value instead of null.
  RValue* scratch = DsGridGetCell(empty, 0, 0);
  ASSERT_NE(scratch, nullptr);
  EXPECT_EQ(scratch->kind, VALUE_UNDEFINED);

  // Mode 1 brings the reports back, while a bad id still returns null.
  Ds_SelectGridAccessors(1);
  EXPECT_EQ(DsGridGetCell(9, 0, 0), nullptr);
  EXPECT_TRUE(TookBadId());
  const std::string checked = CaptureOutput([&] { DsGridGetCell(g, 0, 9); });
  EXPECT_NE(checked.find("Grid 0, index out of bounds reading [0,9] - size is [2,2]"), std::string::npos);
}

TEST_F(DsGridTest, ResizeCopyClearSortAndShuffle) {
  const int32_t g = NewGrid(2, 2);
  Set(g, 0, 0, N(1));
  Set(g, 1, 1, S("keep"));
  // Shrinking to one row drops the cell that holds "keep". Growing back to two rows gives a zero
  // there, not the old text.
  Call("ds_grid_resize", {N(g), N(3), N(1)});
  EXPECT_EQ(Cells(g)[0], 1);
  EXPECT_EQ(Call("ds_grid_height", {N(g)}).Real(), 1);
  Call("ds_grid_resize", {N(g), N(2), N(2)});
  EXPECT_EQ(Get(g, 1, 1), 0);

  const int32_t c = NewGrid(1, 1);
  // The first argument is the target, which takes over the size of the source and grows from 1 by
  // 1 to 2 by 2.
  Call("ds_grid_copy", {N(c), N(g)});
  Call("ds_grid_copy", {N(c), N(c)});  // onto itself: unchanged
  EXPECT_EQ(Call("ds_grid_width", {N(c)}).Real(), 2);
  EXPECT_EQ(Get(c, 0, 0), 1);
  Call("ds_grid_clear", {N(c), S("z")});
  EXPECT_EQ(Call("ds_grid_get", {N(c), N(1), N(1)}).Text(), "z");

  const int32_t s = NewGrid(2, 5);
  const double keys[] = {3, 1, 4, 1.5, 9};
  for (int y = 0; y < 5; ++y) {
    Set(s, 0, y, N(keys[y]));
    // Column 1 keeps each row's original number, so the sorted grid shows that whole rows move
    // with their key.
    Set(s, 1, y, N(y));
  }
  Call("ds_grid_sort", {N(s), N(0), N(1)});
  EXPECT_EQ(Cells(s), (std::vector<double>{1, 1, 1.5, 3, 3, 0, 4, 2, 9, 4}));
  // A last argument of 0 sorts in descending order, and 1 in ascending order.
  Call("ds_grid_sort", {N(s), N(0), N(0)});
  EXPECT_EQ(Cells(s), (std::vector<double>{9, 4, 4, 2, 3, 0, 1.5, 3, 1, 1}));
  Call("ds_grid_sort", {N(s), N(5), N(1)});  // no such column: unchanged
  EXPECT_EQ(Cells(s)[0], 9);

  // Each round draws x1, x2, y1, y2 and swaps when the cells differ.
  std::vector<double> expected = Cells(s);
  // Seeding with the same number before the shuffle and before the loop lets the test replay the
  // same draws. The order of the four draws must therefore match the shuffle's exactly.
  Random_Seed(17);
  Call("ds_grid_shuffle", {N(s)});
  Random_Seed(17);
  // Eight rounds for each of the 10 cells make 80.
  for (int r = 0; r < 2 * 5 * 8; ++r) {
    const uint32_t x1 = Random_Mod(2);
    const uint32_t x2 = Random_Mod(2);
    const uint32_t y1 = Random_Mod(5);
    const uint32_t y2 = Random_Mod(5);
    // Swapping a cell with itself changes nothing, so the replay needs no test for equal
    // positions.
    std::swap(expected[x1 + y1 * 2], expected[x2 + y2 * 2]);
  }
  EXPECT_EQ(Cells(s), expected);
}

TEST_F(DsGridTest, FatalResizeAndReadingTexts) {
  const int32_t g = NewGrid(2, 2);
  // With capture on, the fatal error shows up in pendingError, where the test can check it.
  g_ErrorState.captureFlag = 1;
  g_ErrorState.pendingError = 0;
  // Resizing to a width of 0 is fatal, although a new grid may be created with no cells.
  Call("ds_grid_resize", {N(g), N(0), N(3)});
  EXPECT_EQ(g_ErrorState.pendingError, 1);
  // The error state is global, so it is put back before the calls that follow.
  g_ErrorState.captureFlag = 0;
  g_ErrorState.pendingError = 0;
  // The refused resize left the old size in place.
  EXPECT_EQ(Call("ds_grid_width", {N(g)}).Real(), 2);

  // 601 reads its values in the older form; the legacy switch makes them strings.
  Call("ds_grid_read", {N(g), S("59020000" "01000000" "01000000" "00000000" "0000000000002240")});
  EXPECT_EQ(Get(g, 0, 0), 9);
  Call("ds_grid_read", {N(g), S("5A020000" "01000000" "01000000" "00000000" "0000000000002240" "0100000037"),
                        N(1)});
  EXPECT_EQ(Call("ds_grid_get", {N(g), N(0), N(0)}).Text(), "7");
  Call("ds_grid_read", {N(g), S("5A020000" "05000000" "00000000")});
  // A text can describe a grid without cells, and its width is kept just as it is on creation.
  EXPECT_EQ(Call("ds_grid_width", {N(g)}).Real(), 5);
  EXPECT_EQ(Call("ds_grid_height", {N(g)}).Real(), 0);
}

}  // namespace
