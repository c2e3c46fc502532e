#pragma once
// Reaches into the master file job's guarded requests and status, so that tests can see what
// a request left for the worker and put the job in states no request reaches yet. Every read
// and edit runs under the job's mutex.
#include <mutex>
#include <string>
#include <thread>

#include "master/FileJob.hpp"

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
  static bool newRequest(const FileJob& job) { return job.newRequest.load(); }
  static bool workerEnded(const FileJob& job) { return job.workerEnded.load(); }
};

}  // namespace zd::master
