#pragma once
// Reaches into the master file job's guarded requests and status, so that tests can see what
// a request left for the worker, raise several requests for one wake-up, put the job in
// states no request reaches, and stand in for the audio side. Every read and edit of the
// guarded fields runs under the job's mutex.
#include <mutex>
#include <string>
#include <thread>

#include "master/job/FileJob.hpp"

namespace zd::master {

struct FileJobTestAccess {
  // The requests as the worker would take them, and whether a worker was started.
  struct Requests {
    bool worker = false;
    bool load = false;
    bool process = false;
    bool save = false;
    bool unload = false;
    std::string loadPath;
    std::string savePath;
    int32_t bitDepth = 0;
    int32_t saveGeneration = 0;
  };
  static Requests requests(const FileJob& job) {
    std::lock_guard<std::mutex> lock(job.mutex);
    return {job.worker.joinable(), job.loadRequested, job.processRequested, job.saveRequested, job.unloadRequested,
            job.loadPath,           job.savePath,      job.bitDepth,         job.saveGeneration};
  }
  static std::thread::id workerId(const FileJob& job) {
    std::lock_guard<std::mutex> lock(job.mutex);
    return job.worker.get_id();
  }
  // A waiting unload, set under the job's mutex.
  static void setUnloadRequested(FileJob& job, bool value) {
    std::lock_guard<std::mutex> lock(job.mutex);
    job.unloadRequested = value;
  }
  // edit(FileJob::Status&) under the job's mutex.
  template <class Edit>
  static void editStatus(FileJob& job, Edit&& edit) {
    std::lock_guard<std::mutex> lock(job.mutex);
    edit(job.status);
  }
  // An unload and a save raised together, so that the worker takes both in one wake-up.
  static void requestUnloadAndSave(FileJob& job, const std::string& path, int32_t generation) {
    {
      std::lock_guard<std::mutex> lock(job.mutex);
      job.unloadRequested = true;
      job.saveRequested = true;
      job.savePath = path;
      job.bitDepth = 24;
      job.saveGeneration = generation;
    }
    job.wake.notify_all();
  }
  // The audio side's view: the published record, and the record it marks as in use.
  static const Playback* published(const FileJob& job) { return job.block.load(); }
  static void hold(FileJob& job, const Playback* record) { job.heldBlock.store(const_cast<Playback*>(record)); }
  static bool newRequest(const FileJob& job) { return job.newRequest.load(); }
  static bool workerEnded(const FileJob& job) { return job.workerEnded.load(); }
};

}  // namespace zd::master
