#pragma once
// What the developer tools under tools/gui share: a scratch folder for their generated plates,
// a simulated plate in it, waiting until the program's work and the events it posted are done,
// milliseconds.

#include <unistd.h>

#include <QApplication>
#include <cstdio>
#include <filesystem>
#include <string>

#include "infra/gui/work_queue.h"
#include "plate_events/plate_simulator.h"

namespace quorix::tools {

// A folder of its own under the temporary folder, removed again with everything in it.
struct ScratchFolder {
  explicit ScratchFolder(const std::string& tool)
      : path(std::filesystem::temp_directory_path() / ("quorix-" + tool + "-" + std::to_string(::getpid()))) {
  }
  ~ScratchFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
  }
  std::filesystem::path path;
};

// Until the queue is idle and the events it posted are handled; work started by those events (a
// dialog's "OK", a refit after a release) is waited for too.
inline void WaitIdle(TWorkQueue& q) {
  for (int round = 0; round < 3; ++round) {
    QApplication::processEvents();
    q.WaitIdle();
  }
  for (int i = 0; i < 4; ++i) QApplication::processEvents();
}

inline double Ms(qint64 ns) { return double(ns) / 1e6; }

// A simulated plate (seed 1) written into `dir`, announced on stdout.
inline void SimulatedPlate(const std::filesystem::path& dir, int32_t wells, int32_t events) {
  TPlateSimOptions options;
  options.Wells = wells;
  options.Events = events;
  options.Seed = 1;
  SimulatePlate(options, dir);
  std::printf("plate: %d wells, %d events per sample well\n", wells, events);
}

}  // namespace quorix::tools
