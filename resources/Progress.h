#pragma once
// Progress: the weighted progress of the load queue. Every id carries a progress 0-1 and
// counts one in the total; the percentage is their sum over the total. Main thread only.
#include <map>
#include <string>

class Progress {
 public:
  std::string id;

  // Records a new id with its progress and counts it in the total; a known id keeps its value.
  void Add(const std::string& resId, float progress);
  // Forgets a known id and takes it off the total.
  void Remove(const std::string& resId);
  // Updates a known id; others are ignored.
  void SetProgress(const std::string& resId, float progress);
  // Percent: min(sum / total * 100, 100) while the total is above 0, else the sum itself.
  float GetProgress() const;
  // That id's progress, 0 when absent.
  float GetProgress(const std::string& resId) const;
  void Clear();

  float totalProgress() const { return totalProgress_; }

 private:
  std::map<std::string, float> progressDic;
  float totalProgress_ = 0;
};
