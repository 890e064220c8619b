// The group of processes a run is spread over. Started by an MPI launcher
// (mpirun) in a build with MPI, it is every rank of the job; otherwise it is
// a group of one and every call below is the identity. The engine splits
// its blocks round-robin over the ranks; every rank gets every block back
// and merges them in block order, the leader (rank 0) decides the rounds and
// writes the outputs, so the output is the same bytes for any rank count.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

namespace cbmsim {

class Cluster {
 public:
  /// Joins the job when the process was started by an MPI launcher and the
  /// program was built with MPI; a group of one otherwise.
  Cluster(int* argc, char*** argv);
  /// A group of one.
  Cluster() = default;
  ~Cluster();
  Cluster(const Cluster&) = delete;
  Cluster& operator=(const Cluster&) = delete;

  int rank() const { return rank_; }
  int size() const { return size_; }
  /// The rank that decides, merges and writes.
  bool leader() const { return rank_ == 0; }

  /// Shares the items of a round-robin split with every rank: item i of
  /// `count` was computed by rank i % size, and `mine` holds this rank's
  /// items in increasing i, each `width` consecutive values. Every rank gets
  /// all `count` items in order (count * width values). Items are plain
  /// data, sent as their bytes (every rank runs the same program on the same
  /// kind of machine, which the bytes of the output rely on anyway).
  template <class T>
  std::vector<T> share_round_robin(const std::vector<T>& mine, std::size_t count, std::size_t width = 1) const;

  /// The leader's value, at every rank.
  template <class T>
  T broadcast(T value) const;

  /// The leader's text, at every rank.
  std::string broadcast_text(std::string text) const;

  /// True at every rank when `ok` is true at every rank.
  bool all(bool ok) const;

  /// The least of every rank's value, at every rank.
  std::uint64_t least(std::uint64_t value) const;

 private:
  /// The bytes of every rank, concatenated in rank order, at every rank;
  /// `sizes` gets each rank's byte count.
  std::vector<std::byte> share_bytes(const std::byte* data, std::size_t bytes, std::vector<std::size_t>& sizes) const;
  void broadcast_bytes(std::byte* data, std::size_t bytes) const;

  int rank_ = 0;
  int size_ = 1;
  bool joined_ = false;
};

template <class T>
std::vector<T> Cluster::share_round_robin(const std::vector<T>& mine, std::size_t count, std::size_t width) const {
  static_assert(std::is_trivially_copyable_v<T>, "items are sent as their bytes");
  if (size_ == 1) return mine;
  std::vector<std::size_t> sizes;
  const std::vector<std::byte> bytes =
      share_bytes(reinterpret_cast<const std::byte*>(mine.data()), mine.size() * sizeof(T), sizes);
  // Rank k's items stand at i = k, k + size, ...: deal them back in order.
  const std::size_t item = width * sizeof(T);
  std::vector<T> all(count * width);
  std::size_t offset = 0;
  for (int k = 0; k < size_; ++k) {
    const std::size_t items = sizes[static_cast<std::size_t>(k)] / item;
    for (std::size_t j = 0; j < items; ++j) {
      const std::size_t i = static_cast<std::size_t>(k) + j * static_cast<std::size_t>(size_);
      std::memcpy(static_cast<void*>(&all[i * width]), bytes.data() + offset + j * item, item);
    }
    offset += sizes[static_cast<std::size_t>(k)];
  }
  return all;
}

template <class T>
T Cluster::broadcast(T value) const {
  static_assert(std::is_trivially_copyable_v<T>, "values are sent as their bytes");
  if (size_ > 1) broadcast_bytes(reinterpret_cast<std::byte*>(&value), sizeof(T));
  return value;
}

}  // namespace cbmsim
