// A build with MPI. The job is joined only when a launcher started the
// process (it leaves its rank in the environment); a plain start stays a
// group of one and never initialises MPI, so it costs nothing.
#include <mpi.h>

#include <climits>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "batch/engine/cluster.hpp"

namespace cbmsim {

namespace {

bool started_by_launcher() {
  for (const char* name : {"OMPI_COMM_WORLD_SIZE", "PMIX_RANK", "PMI_SIZE", "PMI_RANK"}) {
    if (std::getenv(name) != nullptr) return true;
  }
  return false;
}

/// Byte counts travel as int (MPI's count type); a larger message is split
/// by the caller's design (a wave of blocks is far below it).
int as_count(std::size_t bytes) {
  if (bytes > static_cast<std::size_t>(INT_MAX)) throw std::length_error("message too large for one transfer");
  return static_cast<int>(bytes);
}

}  // namespace

Cluster::Cluster(int* argc, char*** argv) {
  if (!started_by_launcher()) return;
  MPI_Init(argc, argv);
  joined_ = true;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank_);
  MPI_Comm_size(MPI_COMM_WORLD, &size_);
}

Cluster::~Cluster() {
  if (joined_) MPI_Finalize();
}

std::vector<std::byte> Cluster::share_bytes(const std::byte* data, std::size_t bytes,
                                            std::vector<std::size_t>& sizes) const {
  const int count = as_count(bytes);
  std::vector<int> counts(static_cast<std::size_t>(size_));
  MPI_Allgather(&count, 1, MPI_INT, counts.data(), 1, MPI_INT, MPI_COMM_WORLD);
  std::vector<int> displacements(counts.size());
  std::size_t total = 0;
  sizes.resize(counts.size());
  for (std::size_t k = 0; k < counts.size(); ++k) {
    displacements[k] = as_count(total);
    sizes[k] = static_cast<std::size_t>(counts[k]);
    total += sizes[k];
  }
  std::vector<std::byte> all(total);
  MPI_Allgatherv(data, count, MPI_BYTE, all.data(), counts.data(), displacements.data(), MPI_BYTE, MPI_COMM_WORLD);
  return all;
}

void Cluster::broadcast_bytes(std::byte* data, std::size_t bytes) const {
  MPI_Bcast(data, as_count(bytes), MPI_BYTE, 0, MPI_COMM_WORLD);
}

std::string Cluster::broadcast_text(std::string text) const {
  if (size_ == 1) return text;
  std::uint64_t length = broadcast<std::uint64_t>(text.size());
  text.resize(static_cast<std::size_t>(length));
  broadcast_bytes(reinterpret_cast<std::byte*>(text.data()), text.size());
  return text;
}

bool Cluster::all(bool ok) const {
  if (size_ == 1) return ok;
  int mine = ok ? 1 : 0;
  int every = 0;
  MPI_Allreduce(&mine, &every, 1, MPI_INT, MPI_LAND, MPI_COMM_WORLD);
  return every != 0;
}

std::uint64_t Cluster::least(std::uint64_t value) const {
  if (size_ == 1) return value;
  std::uint64_t least = 0;
  MPI_Allreduce(&value, &least, 1, MPI_UINT64_T, MPI_MIN, MPI_COMM_WORLD);
  return least;
}

}  // namespace cbmsim
