#include "vornException.h"
#include "vornGzipFile.h"
#include "vornStagedPaths.h"
#include "vornWriteBesideTarget.h"
#include "vornTestTemporaryDirectory.h"

#include <gtest/gtest.h>

#include <boost/property_tree/ptree.hpp>
#include <boost/property_tree/xml_parser.hpp>
#include <tinyxml2.h>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <stdexcept>
#include <thread>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>

#include <sys/wait.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace
{
  std::string ReadText(const std::string &path)
  {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::size_t EntriesIn(const fs::path &folder)
  {
    std::size_t count = 0;
    for (auto it = fs::directory_iterator(folder); it != fs::directory_iterator(); ++it)
      ++count;
    return count;
  }
} // namespace

TEST(WriteBesideTarget, MovesEveryWrittenFileIntoPlaceOnlyWhenTheWriteCompletes)
{
  vorn::testing::TemporaryDirectory folder;
  const std::string target = folder.File("image.nhdr");
  std::ofstream(target) << "older header";

  // A write that stops half way leaves the older file and no staging folder.
  EXPECT_THROW(vorn::WriteBesideTarget(target,
                                       [](const std::string &staged) {
                                         std::ofstream(staged) << "half";
                                         throw std::runtime_error("disk full");
                                       }),
               std::runtime_error);
  EXPECT_EQ(ReadText(target), "older header");
  EXPECT_EQ(EntriesIn(folder.Path()), 1u);

  // A writer that makes another name of the target (as ITK's NIfTI IO does of
  // a.nii.gz.nii) puts nothing in place, least of all over that other name.
  std::ofstream(folder.File("image.nii")) << "older image";
  try
  {
    vorn::WriteBesideTarget(folder.File("image.nii.nhdr"), [](const std::string &staged) {
      std::ofstream((fs::path(staged).parent_path() / "image.nii").string()) << "renamed";
    });
    ADD_FAILURE() << "must be refused";
  }
  catch (const vorn::Exception &e)
  {
    EXPECT_NE(std::string(e.GetDescription()).find("the writer wrote image.nii in its place"), std::string::npos)
      << e.GetDescription();
  }
  EXPECT_EQ(ReadText(folder.File("image.nii")), "older image");
  EXPECT_EQ(EntriesIn(folder.Path()), 2u);
  fs::remove(folder.File("image.nii"));

  // A complete write replaces it, together with the data file written beside
  // the staged name (a detached NRRD header and the four bytes it declares).
  const std::string header = "NRRD0004\ntype: uint8\ndimension: 1\nsizes: 4\nencoding: raw\ndata file: image.raw\n";
  vorn::WriteBesideTarget(target, [&](const std::string &staged) {
    EXPECT_EQ(fs::path(staged).filename(), "image.nhdr");
    EXPECT_NE(fs::path(staged).parent_path(), folder.Path());
    EXPECT_EQ(fs::path(staged).parent_path().parent_path(), folder.Path()) << "staged beside the target";
    std::ofstream(staged) << header;
    std::ofstream((fs::path(staged).parent_path() / "image.raw").string()) << "data";
  });
  EXPECT_EQ(ReadText(target), header);
  EXPECT_EQ(ReadText(folder.File("image.raw")), "data");
  EXPECT_EQ(EntriesIn(folder.Path()), 2u);
}

TEST(WriteBesideTarget, RefusesTargetsThatNameNoWritableFileAndWritesDevicesDirectly)
{
  vorn::testing::TemporaryDirectory folder;
  bool called = false;
  const auto write = [&](const std::string &) { called = true; };
  for (const std::string &bad : {folder.File("missing/a.nrrd"), folder.Path().string(), folder.File("")})
  {
    SCOPED_TRACE(bad);
    try
    {
      vorn::WriteBesideTarget(bad, write);
      ADD_FAILURE() << "must be refused";
    }
    catch (const vorn::Exception &e)
    {
      EXPECT_NE(std::string(e.GetDescription()).find("Cannot write \"" + bad + "\""), std::string::npos);
    }
    EXPECT_FALSE(called);
  }

  // A device is never renamed over: it gets the staged file's bytes.
  std::string seen;
  vorn::WriteBesideTarget("/dev/null", [&](const std::string &path) {
    seen = path;
    std::ofstream(path) << "bytes";
  });
  EXPECT_NE(seen, "/dev/null");
  EXPECT_FALSE(fs::exists(seen));
  EXPECT_TRUE(fs::is_character_file("/dev/null"));
}

TEST(WriteBesideTarget, WritesThroughLinksAndIntoPipes)
{
  vorn::testing::TemporaryDirectory folder;
  const fs::path real = folder.Path() / "data" / "map.nrrd";
  fs::create_directory(real.parent_path());
  // A link to a link, a relative one; and a link whose file is not there yet.
  fs::create_symlink("data/map.nrrd", folder.Path() / "inner.nrrd");
  fs::create_symlink("inner.nrrd", folder.Path() / "outer.nrrd");
  fs::create_symlink("data/new.nrrd", folder.Path() / "dangling.nrrd");
  std::ofstream(real) << "old";
  fs::permissions(real, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  const auto writeText = [](const std::string &text) {
    return [text](const std::string &staged) { std::ofstream(staged) << text; };
  };
  vorn::WriteBesideTarget(folder.File("outer.nrrd"), writeText("new"));
  vorn::WriteBesideTarget(folder.File("dangling.nrrd"), writeText("created"));
  EXPECT_EQ(ReadText(real.string()), "new");
  EXPECT_EQ(fs::status(real).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  EXPECT_EQ(ReadText(folder.File("data/new.nrrd")), "created");
  for (const char *link : {"inner.nrrd", "outer.nrrd", "dangling.nrrd"})
    EXPECT_TRUE(fs::is_symlink(folder.Path() / link)) << link;
  EXPECT_EQ(EntriesIn(folder.Path()), 4u);
  EXPECT_EQ(EntriesIn(real.parent_path()), 2u);

  fs::create_symlink("loop.nrrd", folder.Path() / "loop.nrrd");
  EXPECT_THROW(vorn::WriteBesideTarget(folder.File("loop.nrrd"), writeText("x")), vorn::Exception);

  // A pipe gets every byte, once a reader opens it.
  const std::string pipe = folder.File("pipe.nrrd");
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  std::string got;
  std::thread reader([&] { got = ReadText(pipe); });
  vorn::WriteBesideTarget(pipe, writeText(std::string(200000, 'p')));
  reader.join();
  EXPECT_EQ(got, std::string(200000, 'p'));
  EXPECT_TRUE(fs::is_fifo(pipe));
}

namespace
{
  /** What a stopped write left in the folder: every name with its content. */
  std::map<std::string, std::string> FolderContent(const fs::path &folder)
  {
    std::map<std::string, std::string> content;
    for (const fs::directory_entry &entry : fs::directory_iterator(folder))
      content[entry.path().filename().string()] = entry.is_directory() ? "<folder>" : ReadText(entry.path().string());
    return content;
  }

  /** Runs `write` in a child process that tells the parent (through a pipe)
   *  when its staged files exist, then waits to be stopped; returns the
   *  child's wait status after the signal. */
  int StopChildMidWrite(int signal, const std::function<void(int ready)> &write)
  {
    int ready[2];
    if (::pipe(ready) != 0)
      throw std::runtime_error("no pipe");
    const pid_t child = ::fork();
    if (child == 0)
    {
      ::close(ready[0]);
      write(ready[1]);
      ::_exit(3); // not reached: the write waits for the signal
    }
    ::close(ready[1]);
    char byte = 0;
    const bool started = ::read(ready[0], &byte, 1) == 1;
    ::close(ready[0]);
    ::kill(child, started ? signal : SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    return status;
  }

  void SignalReadyAndWait(int ready)
  {
    const char byte = 1;
    if (::write(ready, &byte, 1) != 1)
      ::_exit(4);
    for (;;)
      ::pause();
  }
} // namespace

// A write stopped by SIGTERM, SIGINT or SIGHUP leaves nothing staged and the file it would have replaced as it
// was; the process still ends by the signal. Staged plain writes, compressed writes (the uncompressed file and the
// compressed one side by side) and a single registered file alike.
TEST(WriteBesideTarget, ASignalMidWriteRemovesWhatWasStagedAndEndsTheProcessByIt)
{
  struct Case
  {
    const char *name;
    int signal;
    std::function<void(const std::string &target, int ready)> write;
  };
  auto plain = [](const std::string &target, int ready) {
    vorn::WriteBesideTarget(target, [&](const std::string &staged) {
      std::ofstream(staged) << std::string(1 << 20, 'n');
      std::ofstream(staged + ".raw") << "data";
      SignalReadyAndWait(ready);
    });
  };
  auto compressed = [](const std::string &target, int ready) {
    vorn::WriteBesideTargetCompressed(target, vorn::CompressionStep::WholeFile, [&](const std::string &staged) {
      std::ofstream(staged) << "plain";
      SignalReadyAndWait(ready);
    });
  };
  auto singleFile = [](const std::string &target, int ready) {
    const std::string staged = target + ".part";
    std::ofstream(staged) << "partial";
    vorn::StagedPath registration(staged, vorn::StagedPath::Kind::File);
    SignalReadyAndWait(ready);
  };
  const std::vector<Case> cases{{"SIGTERM", SIGTERM, plain},
                                {"SIGINT", SIGINT, plain},
                                {"SIGHUP", SIGHUP, plain},
                                {"SIGTERM, compressed", SIGTERM, compressed},
                                {"SIGTERM, one file", SIGTERM, singleFile}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    vorn::testing::TemporaryDirectory folder;
    const std::string target = folder.File("image.nii.gz");
    std::ofstream(target) << "the old image";
    std::ofstream(folder.File("other.txt")) << "unrelated";
    const std::map<std::string, std::string> before = FolderContent(folder.Path());

    const int status = StopChildMidWrite(c.signal, [&](int ready) { c.write(target, ready); });
    ASSERT_TRUE(WIFSIGNALED(status)) << status;
    EXPECT_EQ(WTERMSIG(status), c.signal);
    EXPECT_EQ(FolderContent(folder.Path()), before);
  }
}

// An app that ends mid-write without unwinding to the staging code (an uncaught exception reaches std::terminate,
// or a call of exit()) leaves nothing staged either.
TEST(WriteBesideTarget, TerminateOrExitMidWriteRemovesWhatWasStaged)
{
  struct Case
  {
    const char *name;
    std::function<void()> end;
    std::function<bool(int status)> endedAsExpected;
  };
  const std::vector<Case> cases{
      {"std::terminate", [] { std::terminate(); },
       [](int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGABRT; }},
      // exit() in a forked copy of this test program also runs the static destructors of what the program
      // started before (ITK's thread pool among them), which may end the child otherwise than by the code.
      {"exit", [] { std::exit(2); }, [](int) { return true; }}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.name);
    vorn::testing::TemporaryDirectory folder;
    const std::string target = folder.File("tracts.trk");
    std::ofstream(target) << "old tracts";
    const std::map<std::string, std::string> before = FolderContent(folder.Path());
    const pid_t child = ::fork();
    if (child == 0)
    {
      vorn::WriteBesideTarget(target, [&](const std::string &staged) {
        std::ofstream(staged) << "new tracts, half written";
        c.end();
      });
      ::_exit(3);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(c.endedAsExpected(status)) << status;
    EXPECT_EQ(FolderContent(folder.Path()), before);
  }
}

// The XML libraries that write parameter files check their stream before its
// last bytes leave the buffer (Boost's property trees) or not at all
// (tinyxml2): under a file size limit that cuts the root's end tag, the write
// fails and the earlier file stays. (A line end lost after the end tag
// leaves a whole document.) Each runs in a child, which alone takes the limit.
TEST(WriteBesideTarget, AnXmlDocumentWhoseLastByteIsLostFails)
{
  boost::property_tree::ptree tree;
  // With a declaration, and without one (tinyxml2 writes none unless asked).
  tinyxml2::XMLDocument document, bare;
  document.InsertEndChild(document.NewDeclaration());
  tinyxml2::XMLElement *root = document.NewElement("parameters"), *bareRoot = bare.NewElement("parameters");
  document.InsertEndChild(root);
  bare.InsertEndChild(bareRoot);
  // Larger than a stream's buffer, so that most of it is written before the close.
  for (int i = 0; i < 2000; ++i)
  {
    tree.put("parameters.value" + std::to_string(i), i * 0.5);
    for (tinyxml2::XMLElement *element : {root, bareRoot})
      element->InsertNewChildElement(("value" + std::to_string(i)).c_str())->SetText(i * 0.5);
  }
  struct Case
  {
    const char *library;
    std::function<void(const std::string &)> write;
  };
  const auto save = [](tinyxml2::XMLDocument &xml) {
    return [&xml](const std::string &path) {
      if (xml.SaveFile(path.c_str()) != tinyxml2::XML_SUCCESS)
        throw std::runtime_error("not saved");
    };
  };
  const std::vector<Case> cases{
    {"Boost property tree", [&tree](const std::string &path) { boost::property_tree::write_xml(path, tree); }},
    {"tinyxml2", save(document)},
    {"tinyxml2 without a declaration", save(bare)}};
  for (const Case &c : cases)
  {
    SCOPED_TRACE(c.library);
    vorn::testing::TemporaryDirectory folder;
    const std::string reference = folder.File("reference.xml"), target = folder.File("out") + "/p.xml";
    vorn::WriteBesideTarget(reference, c.write);
    const auto size = fs::file_size(reference);
    ASSERT_GT(size, 16384u);
    fs::create_directory(folder.File("out"));
    std::ofstream(target) << "earlier parameters";
    const std::map<std::string, std::string> before = FolderContent(folder.File("out"));
    const pid_t child = ::fork();
    if (child == 0)
    {
      ::signal(SIGXFSZ, SIG_IGN);
      const struct rlimit limit = {size - 4, size - 4};
      ::setrlimit(RLIMIT_FSIZE, &limit);
      try
      {
        vorn::WriteBesideTarget(target, c.write);
      }
      catch (const std::exception &e)
      {
        const std::string said = e.what();
        ::_exit(said.find("Cannot write \"" + target + "\": ") != std::string::npos ? 1 : 2);
      }
      ::_exit(0);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_TRUE(FolderContent(folder.File("out")) == before) << "the earlier file was replaced";
  }
}
