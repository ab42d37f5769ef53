/*
 * Runs the container folder functions against a real temporary tree with a profile and, beside it,
 * an outside folder that stands for the user's own data. Removal is a recursive delete, so the
 * tests plant symbolic links from the container to the outside and then check that keep.txt
 * survived. Ids are checked before a path is built from them, and a container that does not exist
 * counts as removed.
 */
#include "core/containers.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace zt {
namespace {

namespace fs = std::filesystem;

class ContainerFolders : public ::testing::Test {
 protected:
  // Clearing the folder first matters because process ids are reused, and a run that was cut short
  // may have left a tree with the same name.
  void SetUp() override {
    root = fs::temp_directory_path() / ("zt-containers-" + std::to_string(::getpid()));
    fs::remove_all(root);
    profile = root / "profile";
    outside = root / "outside";
    fs::create_directories(profile);
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "the user's";
  }
  void TearDown() override { fs::remove_all(root); }
  // Whether this system makes symbolic links (Wine does not).
  bool links_work() {
    // The error_code overload reports a refusal without throwing. The probe link is made directly
    // under root, so it does not show up in the profile under test.
    std::error_code ec;
    fs::create_directory_symlink(outside, root / "probe", ec);
    return !ec;
  }
  fs::path root, profile, outside;
};

TEST_F(ContainerFolders, RemovingOneTakesOnlyItsFolderAndNeverFollowsLinks) {
  if (!links_work()) GTEST_SKIP() << "no symbolic links on this system";
  const fs::path work = container_folder(profile, "work");
  EXPECT_EQ(work, profile / "containers" / "work");
  fs::create_directories(work / "cookies");
  std::ofstream(work / "cookies" / "db") << "x";
  fs::create_directories(container_folder(profile, "work-2"));
  // Links inside the container's folder, to a folder and a file outside it.
  fs::create_directory_symlink(outside, work / "linked-folder");
  fs::create_symlink(outside / "keep.txt", work / "cookies" / "linked-file");

  ASSERT_TRUE(remove_container_folder(profile, "work").ok());
  // symlink_status looks at the entry itself and does not follow it, so a leftover link would be
  // noticed too.
  EXPECT_FALSE(fs::exists(fs::symlink_status(work)));
  EXPECT_TRUE(fs::exists(container_folder(profile, "work-2"))) << "a container whose id starts alike stays";
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // Gone already, or never made: no error.
  EXPECT_TRUE(remove_container_folder(profile, "work").ok());
  EXPECT_TRUE(remove_container_folder(root / "no-profile", "work").ok());
}

TEST_F(ContainerFolders, AContainerFolderThatIsALinkGoesAloneAndALinkedParentIsRefused) {
  if (!links_work()) GTEST_SKIP() << "no symbolic links on this system";
  fs::create_directories(profile / "containers");
  // Here the container's folder is itself the link. Removing it must take away the link and leave
  // the folder behind it alone.
  fs::create_directory_symlink(outside, container_folder(profile, "work"));
  ASSERT_TRUE(remove_container_folder(profile, "work").ok());
  EXPECT_FALSE(fs::exists(fs::symlink_status(container_folder(profile, "work"))));
  EXPECT_TRUE(fs::exists(outside / "keep.txt"));

  // A `containers` folder that is a link elsewhere: nothing through it is deleted.
  const fs::path other = root / "other-profile";
  fs::create_directories(other);
  // Through the linked parent, the path containers/work leads to this folder. A removal that
  // checked just the last part of the path would delete it.
  fs::create_directories(outside / "work");
  fs::create_directory_symlink(outside, other / "containers");
  auto refused = remove_container_folder(other, "work");
  ASSERT_FALSE(refused.ok());
  EXPECT_NE(refused.error().find("is not a folder"), std::string::npos) << refused.error();
  EXPECT_TRUE(fs::exists(outside / "work"));
}

TEST_F(ContainerFolders, BadIdsAndTheDefaultContainerAreRefusedBeforeAnyPath) {
  fs::create_directories(profile / "containers");
  // Used as paths, these would leave the containers folder: a/../.. climbs back to the profile,
  // and joining an absolute path such as /tmp drops what stands before it. The empty id would name
  // the containers folder itself.
  for (const char* id : {"", "..", ".", "a/../..", "/tmp", "Work"}) {
    SCOPED_TRACE(id);
    EXPECT_FALSE(remove_container_folder(profile, id).ok());
  }
  EXPECT_TRUE(fs::exists(profile / "containers"));
  EXPECT_EQ(remove_container_folder(profile, "").error(), "the default container cannot be removed");
  EXPECT_EQ(remove_container_folder(profile, "..").error(), std::string(kContainerIdRule));
  // An empty id passes the general check because it names the default container; it is removal
  // that refuses it.
  EXPECT_EQ(container_error(""), std::nullopt);
  EXPECT_EQ(container_error("c1a2b3c4d"), std::nullopt);
  EXPECT_EQ(container_has_open_views("work"), "container work still has open views");
}

}  // namespace
}  // namespace zt
