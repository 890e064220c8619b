// A build without MPI: every process is a group of one.
#include "batch/engine/cluster.hpp"

namespace cbmsim {

Cluster::Cluster(int*, char***) {}
Cluster::~Cluster() = default;

std::vector<std::byte> Cluster::share_bytes(const std::byte* data, std::size_t bytes,
                                            std::vector<std::size_t>& sizes) const {
  sizes.assign(1, bytes);
  return std::vector<std::byte>(data, data + bytes);
}

void Cluster::broadcast_bytes(std::byte*, std::size_t) const {}

std::string Cluster::broadcast_text(std::string text) const { return text; }

bool Cluster::all(bool ok) const { return ok; }

std::uint64_t Cluster::least(std::uint64_t value) const { return value; }

}  // namespace cbmsim
