#ifndef vornStoppedWriteSupport_h
#define vornStoppedWriteSupport_h

// What the tests of apps stopped mid-write share: an input whose resampling
// writes for long enough to be caught, the folder's content, and stopping an
// app by a signal once its staging folder holds a file.

#include "vornTestRunProgram.h"
#include "vornTestSmallDevice.h"

#include <itkImage.h>
#include <itkImageFileWriter.h>
#include <itkNrrdImageIO.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <spawn.h>
#include <sys/wait.h>

namespace vorn
{
  namespace testing
  {
    /** The argv of a program: pointers into `args`, ended by a null. */
    inline std::vector<char *> ArgumentPointers(std::vector<std::string> &args)
    {
      std::vector<char *> argv;
      for (std::string &a : args)
        argv.push_back(a.data());
      argv.push_back(nullptr);
      return argv;
    }

    /** A 20 mm float cube as NRRD: resampled to 0.08 mm it becomes a 60 MB
     *  image, 0.1 mm about half of that. */
    inline void WriteCubeToResample(const std::string &path)
    {
      auto image = itk::Image<float, 3>::New();
      itk::Image<float, 3>::SizeType size = {{20, 20, 20}};
      image->SetRegions(size);
      image->Allocate();
      float value = 0;
      for (float *voxel = image->GetBufferPointer(); voxel != image->GetBufferPointer() + 8000; ++voxel)
        *voxel = value += 0.37f;
      auto writer = itk::ImageFileWriter<itk::Image<float, 3>>::New();
      writer->SetInput(image);
      writer->SetImageIO(itk::NrrdImageIO::New());
      writer->SetFileName(path);
      writer->Update();
    }

    /** Whether the folder holds a staging folder that a file is being written into. */
    inline bool WriteUnderWay(const std::filesystem::path &folder)
    {
      std::error_code error;
      for (const std::filesystem::directory_entry &entry : std::filesystem::directory_iterator(folder, error))
        if (entry.path().filename().string().rfind(".vorn-write-", 0) == 0 &&
            std::filesystem::directory_iterator(entry.path(), error) != std::filesystem::directory_iterator())
          return true;
      return false;
    }

    struct StoppedRun
    {
      pid_t pid = 0;
      bool caught = false; // the signal was sent while the write was under way
      int status = 0;      // the wait status
    };

    /** Runs a built app (output to /dev/null) and sends it `signal` as soon as
     *  a staging folder in `folder` holds a file; an app not caught within a
     *  minute is killed. */
    inline StoppedRun StopMidWrite(const std::string &name, std::vector<std::string> args,
                                   const std::filesystem::path &folder, int signal)
    {
      const std::string program = BuiltProgram(name);
      args.insert(args.begin(), program);
      std::vector<char *> argv = ArgumentPointers(args);
      posix_spawn_file_actions_t actions;
      posix_spawn_file_actions_init(&actions);
      posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
      posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
      StoppedRun run;
      const int spawned = posix_spawn(&run.pid, program.c_str(), &actions, nullptr, argv.data(), environ);
      posix_spawn_file_actions_destroy(&actions);
      if (spawned != 0)
        throw std::runtime_error("cannot start " + program);

      const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
      while (std::chrono::steady_clock::now() < deadline)
      {
        if (WriteUnderWay(folder))
        {
          run.caught = true;
          kill(run.pid, signal);
          waitpid(run.pid, &run.status, 0);
          return run;
        }
        if (waitpid(run.pid, &run.status, WNOHANG) == run.pid)
          return run; // finished before it could be stopped
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      kill(run.pid, SIGKILL);
      waitpid(run.pid, &run.status, 0);
      return run;
    }
  } // namespace testing
} // namespace vorn

#endif
