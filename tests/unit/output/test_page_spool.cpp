/*
 * Checks that PageSpool packs appended pages into spool files up to a byte limit and returns a
 * Slice (path, offset, bytes) per page. Read and Overwrite later take such a slice, and they
 * refuse any slice outside the spool's own files or outside the written bytes. DeleteAll and
 * destruction remove only the spool's own files. CheckTempDirectory reports a temporary folder
 * that cannot hold a file. SpoolDir counts spool files and visible names in the spool folder.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "output/PageSpool.h"
#include "Runtime.h"
#include "spool_test_support.h"

using namespace nv;
using nv::testing_support::SpoolDir;

namespace {

// Lengths vary with n: "page n" plus (n % 7) * 13 fill bytes; n = 6 gives 6 + 78 = 84 bytes, so
// such a page leaves too little room in a 100-byte file for most next pages.
std::string Page(int n) { return "page " + std::to_string(n) + std::string(static_cast<size_t>(n % 7) * 13, '#'); }

}  // namespace

TEST(PageSpool, PagesFillFilesUpToTheLimitAndReadBackExactly) {
  SpoolDir dir;
  // With a 100-byte limit the 40 pages total 270 + 1495 = 1765 bytes, which needs at least 18
  // files, well above the 5 checked.
  PageSpool spool("vbk_ir_", 100);
  std::vector<PageSpool::Slice> slices;
  for (int n = 0; n < 40; ++n) {
    auto slice = spool.Append(Page(n));
    ASSERT_TRUE(slice) << n;
    slices.push_back(*slice);
  }
  // Each file holds whole pages and stays within the limit unless one page alone exceeds it.
  EXPECT_GT(spool.FileCount(), 5u);
  // The folder holds exactly the files the spool counts.
  EXPECT_EQ(static_cast<size_t>(dir.SpoolFiles()), spool.FileCount());
  EXPECT_EQ(dir.VisibleFiles(), 0) << "spool files have no name in the folder";
  for (const auto& slice : slices) {
    EXPECT_TRUE(spool.Owns(slice.path));
    // An end no greater than 100 shows no page straddles two files or pushes a file past the
    // limit.
    EXPECT_LE(slice.offset + slice.bytes, 100);
  }
  for (int n = 0; n < 40; ++n) EXPECT_EQ(spool.Read(slices[static_cast<size_t>(n)]).value_or("?"), Page(n));

  // A page larger than the limit gets a file of its own.
  std::string big(250, 'b');
  auto bigSlice = spool.Append(big);
  ASSERT_TRUE(bigSlice);
  // The 250-byte page starts a new file at offset 0 rather than following earlier pages.
  EXPECT_EQ(bigSlice->offset, 0);
  EXPECT_EQ(spool.Read(*bigSlice).value_or("?"), big);
  auto after = spool.Append("next");
  ASSERT_TRUE(after);
  // The oversized page's file takes nothing more, so even a 4-byte page opens another file.
  EXPECT_NE(after->path, bigSlice->path);

  spool.DeleteAll();
  EXPECT_EQ(dir.SpoolFiles(), 0);
  // Slices taken before DeleteAll read as failures afterwards.
  EXPECT_FALSE(spool.Read(slices[0]));
}

TEST(PageSpool, OverwriteOnlyInsideItsOwnSliceAndFiles) {
  SpoolDir dir;
  // Built without a limit argument, so both small pages share whatever default the spool uses.
  PageSpool spool("vbk_ir_");
  auto a = spool.Append("aaaaaaaa");
  auto b = spool.Append("bbbbbbbb");
  ASSERT_TRUE(a && b);
  // A shorter overwrite returns a slice of the new length, and the page written after it is
  // untouched.
  auto shorter = spool.Overwrite(*a, "xyz");
  ASSERT_TRUE(shorter);
  EXPECT_EQ(shorter->bytes, 3);
  EXPECT_EQ(spool.Read(*shorter).value_or("?"), "xyz");
  EXPECT_EQ(spool.Read(*b).value_or("?"), "bbbbbbbb");
  // The returned slice now covers 3 bytes, so 4 bytes are refused even though the region first
  // held 8.
  EXPECT_FALSE(spool.Overwrite(*shorter, "wxyz"));  // longer than its slice now

  // Slices naming files the spool did not create, or reaching outside a file, are refused.
  std::string foreign = CreateTempFile("other_", "");
  ASSERT_TRUE(WriteFile(foreign, "keep"));
  EXPECT_FALSE(spool.Read({foreign, 0, 4}));
  EXPECT_FALSE(spool.Overwrite({foreign, 0, 4}, "gone"));
  EXPECT_EQ(ReadBinaryFile(foreign), "keep");
  // Ranges past the written bytes, or with a negative offset, are refused on the spool's own file
  // too.
  EXPECT_FALSE(spool.Read({b->path, 12, 8}));
  EXPECT_FALSE(spool.Overwrite({b->path, 12, 8}, "x"));
  EXPECT_FALSE(spool.Read({b->path, -1, 2}));

  // The spool deletes its own files when it goes, and nothing else.
  {
    // A second spool with the same prefix makes its own file, and only that file goes when it is
    // destroyed.
    PageSpool other("vbk_ir_");
    ASSERT_TRUE(other.Append("z"));
    EXPECT_EQ(dir.SpoolFiles(), 2);
  }
  EXPECT_EQ(dir.SpoolFiles(), 1);
  spool.DeleteAll();
  EXPECT_EQ(dir.SpoolFiles(), 0);
  EXPECT_FALSE(spool.Read(*b));
  EXPECT_TRUE(FileExists(foreign));
  DeleteFile(foreign);
}

TEST(PageSpool, TemporaryFolderThatCannotHoldAFileIsNamed) {
  SpoolDir dir;
  // An empty message means the temporary folder can hold a file.
  EXPECT_EQ(PageSpool::CheckTempDirectory(), "");
  EXPECT_EQ(dir.VisibleFiles(), 0) << "the probe leaves nothing behind";
  const std::string missing = dir.Path() + "/missing";
  // TMPDIR now points at a folder that does not exist; rfind(..., 0) == 0 checks that the message
  // begins with the fixed text naming the folder and variable.
  setenv("TMPDIR", missing.c_str(), 1);
  const std::string message = PageSpool::CheckTempDirectory();
  EXPECT_EQ(message.rfind("the temporary folder '" + missing + "' (TMPDIR) cannot hold a spool file: ", 0), 0u)
      << message;
  PageSpool spool("vbk_ir_");
  // The spool reports failure from Append instead of throwing when it cannot create a file.
  EXPECT_FALSE(spool.Append("page"));
}
