// Body perforation by slabs: cut the support into horizontal slabs, subtract each slab's tools
// gathered into groups of disjoint tools, and unite the perforated slabs again.
#include "VELTORPerforateBodyOper.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cmath>
#include <exception>
#include <optional>
#include <string>

#include <tbb/parallel_for.h>

#include "VELKIBTimeMeasure.h"
#include "VELTORWireSupportCommonBoolean.h"
#include "body/VELPolyBodyCopier.h"
#include "body/VELPolyBodyShapeBuilder.h"
#include "meshops/VELPolyBodyBoolean.h"
#include "stream/VELLogLines.h"
#include "stream/VELRPLOutput.h"
#include "system/VELGetEnv.h"
#include "VELTORWireSupportTimed.h"

namespace VELTORWireSupportCommon {
namespace {


// The box is returned by value, so it is a snapshot that does not follow later changes to the
// body.
VELMathBox BoxOf(const VELPolyBody& iBody) {
  VELMathBox box;
  iBody.GetBoundingBox(box);
  return box;
}

// The volume enclosed by the body's faces (sum of the signed tetrahedra from the origin).
double EnclosedVolume(const VELPolyBody& iBody) {
  double volume = 0.0;
  // The sum means a volume only for a closed body whose triangles are all turned the same way;
  // then the parts of the tetrahedra outside the body cancel, wherever the origin lies. Faces
  // without a surface mesh add nothing.
  for (int f = 0; f < iBody.GetNbFaces(); ++f) {
    const VELIPolySurface* mesh = iBody.GetFace(f)->GetSurface();
    if (!mesh) continue;
    // Triangle indices start above 0: asking for the one after 0 gives the first, and a result
    // that is not positive ends the walk.
    for (int t = mesh->GetNextTriangle(0); t > 0; t = mesh->GetNextTriangle(t)) {
      int v[3];
      if (mesh->GetTriangle(t, v) != S_OK) continue;
      VELMathPoint a, b, c;
      mesh->GetVertexPosition(v[0], a);
      mesh->GetVertexPosition(v[1], b);
      mesh->GetVertexPosition(v[2], c);
      // One sixth of the triple product is the signed volume of the tetrahedron on the origin and
      // the triangle. For a=(1,0,0), b=(0,1,0), c=(0,0,1) the product is 1 and the volume 1/6;
      // swapping two vertices makes it -1/6.
      volume += a.ToVector() * (b.ToVector() ^ c.ToVector()) / 6.0;
    }
  }
  return volume;
}

// Relative difference allowed between the union's volume and the sum of the slabs' volumes
// (the slabs only touch: the volumes add up to rounding).
constexpr double kUnionVolumeRelative = 1e-6;

}  // namespace

// Gives a level of at least 1 when the variable holds one, otherwise kDefaultLevel: for an unset
// variable, text without leading digits, a number too large for an int, or a value below 1. The
// text " +12x" reads as 12, while "-3" is parsed and then refused by the range test.
int VELTORPerforateBodyOper::ReadLevel() {
  const std::optional<std::string> text = VELGetEnv("ZQ5WireLevel");
  if (!text) return kDefaultLevel;
  // Read like atoi: blanks, a sign, then the leading digits; anything else is no number.
  const char* first = text->data();
  const char* last = first + text->size();
  while (first != last && (*first == ' ' || *first == '\t')) ++first;
  // std::from_chars accepts a minus sign but not a plus, so the plus has to be stepped over here.
  if (first != last && *first == '+') ++first;
  int level = 0;
  const std::from_chars_result read = std::from_chars(first, last, level);
  if (read.ec != std::errc() || level < 1) return kDefaultLevel;
  return level;
}

// Slices the body's inflated box along z into equal slabs, ordered from bottom to top. The result
// is empty when there is no tool or the box is empty, and Run takes that as nothing to do.
std::vector<VELMathBox> VELTORPerforateBodyOper::DecomposeInArea(VELPolyBody& iBody,
                                                                 std::vector<rpl::SharedPtr<VELPolyBody>>& iTools) {
  VELMathBox box = BoxOf(iBody);
  // Inflated before slicing, so that the outer slab faces are kMargin-style offsets from the
  // body's extreme faces rather than lying on them.
  box.Inflate(kBoxMargin);
  const int nbTools = static_cast<int>(std::count_if(iTools.begin(), iTools.end(), [](const auto& t) { return bool(t); }));
  // There are never more slabs than usable tools: with a level of 8 and 3 non-null tools the body
  // is cut into 3 slabs, and with none the level falls to 0 and no slab is made.
  const int level = std::min(ReadLevel(), nbTools);
  VELRPLOutput::GetOut() << "NBLevel of split" << std::to_string(level) << "\n";
  VELRPLOutput::GetOut().Flush();
  std::vector<VELMathBox> slabs;
  if (level < 1 || box.IsEmpty()) return slabs;
  const VELMathPoint low = box.GetLow(), high = box.GetHigh();
  // For a box from z=0 to z=9 and a level of 3, dz is 3 and the slabs are 0 to 3, 3 to 6 and 6 to
  // 9.
  const double dz = (high.z - low.z) / level;
  for (int k = 0; k < level; ++k) {
    // The last slab ends exactly at the box's top, whatever the rounding of k dz.
    const double top = k + 1 == level ? high.z : low.z + (k + 1) * dz;
    // The bottom of slab k and the top of slab k-1 come from the same expression, low.z + k dz, so
    // neighbours meet on exactly the same z, with no gap or overlap from rounding.
    slabs.emplace_back(VELMathPoint(low.x, low.y, low.z + k * dz), VELMathPoint(high.x, high.y, top), true);
  }
  return slabs;
}

// Entry k of the result holds the tools for iSlabs[k] and stays empty if no tool reaches that
// slab. The test compares boxes only, so a tool may be listed for a slab that its real shape
// misses.
std::vector<std::vector<rpl::SharedPtr<VELPolyBody>>> VELTORPerforateBodyOper::SplitTools(
    std::vector<rpl::SharedPtr<VELPolyBody>>& iTools, const std::vector<VELMathBox>& iSlabs) {
  VELRPLOutput::GetOut() << "SplitTools NBVolume" << std::to_string(iTools.size()) << " in "
                         << std::to_string(iSlabs.size()) << " Areas\n";
  std::vector<std::vector<rpl::SharedPtr<VELPolyBody>>> bySlab(iSlabs.size());
  const VELPolyBodyCopier copier(0);
  for (const rpl::SharedPtr<VELPolyBody>& tool : iTools) {
    if (!tool) continue;
    const VELMathBox toolBox = BoxOf(*tool);
    for (size_t k = 0; k < iSlabs.size(); ++k) {
      if (!iSlabs[k].IsIntersecting(toolBox, 0.0)) continue;
      // Every slab gets its own copy. A tool that crosses a slab boundary is listed in both slabs,
      // and these are later handled by parallel tasks that must not work on the same body.
      rpl::SharedPtr<VELPolyBody> copy = VELPolyBody::NewNative(tool->IsWithVolumes());
      copier.Run(*tool, *copy);
      copy->SetType(tool->GetType());
      bySlab[k].push_back(copy);
    }
  }
  return bySlab;
}

// Greedy grouping: each pass fills one group with the tools whose boxes meet none already in it
// and puts the others off to the next pass. As boxes in a group do not intersect, copying the
// tools together stands in for a Boolean union. Take x ranges A 0 to 2, B 1 to 3 and C 4 to 5,
// with the same y and z: the first pass groups A and C, the second B.
std::vector<rpl::SharedPtr<VELPolyBody>> VELTORPerforateBodyOper::DoQuickUnionBodys(
    const std::vector<rpl::SharedPtr<VELPolyBody>>& iTools) {
  VELRPLOutput::GetOut() << "DoQuickUnionBodys NBVolume" << std::to_string(iTools.size()) << "\n";
  return Timed("DoQuickBoxAnalysise", "DoQuickBoxAnalysise();", [&] {
    std::vector<rpl::SharedPtr<VELPolyBody>> groups;
    std::vector<rpl::SharedPtr<VELPolyBody>> remaining;
    for (const auto& tool : iTools)
      if (tool) remaining.push_back(tool);
    const VELPolyBodyCopier copier(0);
    // The loop ends because each pass takes at least one tool: boxes is empty when the first
    // remaining tool is tested, so that tool is always accepted.
    while (!remaining.empty()) {
      rpl::SharedPtr<VELPolyBody> group = VELPolyBody::NewNative(true);
      std::vector<VELMathBox> boxes;
      std::vector<rpl::SharedPtr<VELPolyBody>> later;
      for (const rpl::SharedPtr<VELPolyBody>& tool : remaining) {
        const VELMathBox toolBox = BoxOf(*tool);
        const bool meets = std::any_of(boxes.begin(), boxes.end(),
                                       [&](const VELMathBox& b) { return b.IsIntersecting(toolBox, 0.0); });
        if (meets) {
          later.push_back(tool);
          continue;
        }
        copier.DoCopy(*tool, *group);
        boxes.push_back(toolBox);
      }
      // The solid type is set once the group is complete, before it serves as an operand of a
      // subtraction.
      Poly::SetSolidType(*group);
      groups.push_back(group);
      remaining = std::move(later);
    }
    // DoSubstractPairList follows this order, so the group formed last is subtracted first. In the
    // example above the list becomes B, then A with C.
    std::reverse(groups.begin(), groups.end());
    return groups;
  });
}

// Chains the subtractions: the result of one group is the body from which the next is cut. With no
// groups the part itself comes back, not a copy, and a null part stays null after one log line per
// group.
rpl::SharedPtr<VELPolyBody> VELTORPerforateBodyOper::DoSubstractPairList(
    const rpl::SharedPtr<VELPolyBody>& iPart, const std::vector<rpl::SharedPtr<VELPolyBody>>& iGroups) const {
  rpl::SharedPtr<VELPolyBody> part = iPart;
  // Built on each call, so slabs worked on in parallel each pass their own options object to the
  // Boolean.
  VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(_SoftwareConfig.Get(), _VELTolerance, false);
  for (const rpl::SharedPtr<VELPolyBody>& group : iGroups) {
    if (!part || !group) {
      vel::log::WritePlain("Invalid substract A or B are nullptr\n");
      continue;
    }
    VELRPLOutput::GetOut() << "Substract NBVolume" << std::to_string(group->GetNbVolumes()) << "\n";
    rpl::SharedPtr<VELPolyBody> result = Timed(
        "DubstractPair",
        "auto resu = Boolean::DoBoolean(VELPolyBoolean::eBooleanSubtraction, *A, *B, "
        "Boolean::DefaultOptions(_SoftwareConfig.get(),_VELTolerance, allowMulti));",
        [&] { return Boolean::DoBoolean(VELPolyBoolean::eBooleanSubtraction, *part, *group, options); });
    // A failed subtraction leaves this group's tools uncut rather than losing the slab.
    if (result) part = result;
    else VEL_LOG_WARNING("A subtraction of " << group->GetNbFaces() << " tool faces failed: those tools are not cut");
  }
  return part;
}

// Returns the perforated body, or null when there is nothing to cut or a step fails as a whole;
// exceptions are logged and also end as null. A non-null result may still miss some tools, since a
// single failed subtraction is only logged. The phases must keep their order, because each fills
// the per-slab vector that the next one reads by the same index.
rpl::SharedPtr<VELPolyBody> VELTORPerforateBodyOper::Run(VELPolyBody& iBody,
                                                         std::vector<rpl::SharedPtr<VELPolyBody>>& iTools) {
  try {
    std::vector<VELMathBox> slabs;
    std::vector<std::vector<rpl::SharedPtr<VELPolyBody>>> toolsBySlab;
    Timed("DecomposePerforation",
          "auto boxLevel = DecomposeInArea(iBody,iTools); auto GroupByLevel = SplitTools(iTools, boxLevel);", [&] {
            slabs = DecomposeInArea(iBody, iTools);
            toolsBySlab = SplitTools(iTools, slabs);
            // Timed hands back what the lambda returns; this one works through its captured
            // variables, so the 0 is a mere placeholder.
            return 0;
          });
    if (slabs.empty()) return nullptr;
    const size_t nbSlabs = slabs.size();

    VELPolyBodyBooleanOptions options = Boolean::DefaultOptions(_SoftwareConfig.Get(), _VELTolerance, false);
    std::vector<rpl::SharedPtr<VELPolyBody>> parts(nbSlabs);
    const bool allCut = Timed(
        "0_DivideInBox",
        "std::transform(std::execution::seq, boxLevel.begin(), boxLevel.end(), toPerfoByLevel.begin(), "
        "DoIntersectByBox);",
        [&] {
          // The first slab without a part ends the loop and leaves the later entries null. They
          // are not read, because allCut is then false and Run returns.
          for (size_t k = 0; k < nbSlabs; ++k) {
            rpl::SharedPtr<VELPolyBody> slabBody = VELPolyBodyShapeBuilder::BuildBox(slabs[k], true);
            parts[k] = slabBody ? Boolean::DoBoolean(VELPolyBoolean::eBooleanIntersection, *slabBody, iBody, options)
                                : nullptr;
            if (!parts[k]) return false;
          }
          return true;
        });
    // Without one slab's part the union would silently lose that part of the support.
    if (!allCut) {
      VEL_LOG_WARNING("The support could not be cut into slabs: it is left unperforated");
      return nullptr;
    }

    std::vector<std::vector<rpl::SharedPtr<VELPolyBody>>> groups(nbSlabs);
    // Atomic because several slab tasks may set it at the same time.
    std::atomic<bool> failed{false};
    Timed("1_GroupInBox",
          "std::transform(std::execution::par, GroupByLevel.begin(), GroupByLevel.end(), toolUnionByLevel2.begin(), "
          "DoQuickUnionBodys);",
          [&] {
            // Reads slab k's tool copies, writes groups[k] only: no two tasks share a slot.
            tbb::parallel_for(size_t(0), nbSlabs, [&](size_t k) {
              // Caught within the task: an exception that left it would make tbb cancel the slabs
              // not yet started and rethrow in the calling thread.
              try {
                groups[k] = DoQuickUnionBodys(toolsBySlab[k]);
              } catch (...) {
                failed = true;
              }
            });
            return 0;
          });

    std::vector<rpl::SharedPtr<VELPolyBody>> perforated(nbSlabs);
    Timed("2_SubstractByBox",
          "std::transform(std::execution::par, Pairs.begin(), Pairs.end(), perforatebylevel.begin(), [&](auto &pair) "
          "{ return DoSubstractPairList(pair.first, pair.second); });",
          [&] {
            // Reads parts[k] and groups[k] (and the shared read-only options), writes
            // perforated[k] only: every slab has its own slot.
            tbb::parallel_for(size_t(0), nbSlabs, [&](size_t k) {
              try {
                perforated[k] = DoSubstractPairList(parts[k], groups[k]);
              } catch (...) {
                failed = true;
              }
            });
            return 0;
          });
    // This test also covers the grouping phase. A slab whose grouping threw has an empty
    // groups[k], so its subtraction returns the part uncut without any error, and the volume check
    // below could not notice it.
    if (failed) {
      VEL_LOG_WARNING("A slab could not be perforated: the support is left unperforated");
      return nullptr;
    }

    rpl::SharedPtr<VELPolyBody> result =
        Timed("3_FinalUnion",
              "auto final = Boolean::DoUnionsMulti(perforatebylevel, "
              "Boolean::DefaultOptions(_SoftwareConfig.get(),_VELTolerance, false))",
              [&] { return Boolean::DoUnionsMulti(perforated, options); });
    if (!result) {
      VEL_LOG_WARNING("The perforated slabs could not be united: the support is left unperforated");
      return nullptr;
    }
    // A union that dropped a slab has less volume than the slabs together: never hand it back.
    double slabsVolume = 0.0;
    // No entry is null here: allCut guarantees every parts[k], and DoSubstractPairList replaces a
    // part only by a non-null result.
    for (const rpl::SharedPtr<VELPolyBody>& part : perforated) slabsVolume += EnclosedVolume(*part);
    const double unionVolume = EnclosedVolume(*result);
    // The tolerance is relative for large bodies and absolute for small ones: slabs totalling 5000
    // may differ by 0.005, while a total of 0.2 is raised to 1.0 and may differ by 0.000001.
    if (std::fabs(unionVolume - slabsVolume) > kUnionVolumeRelative * std::max(1.0, std::fabs(slabsVolume))) {
      VEL_LOG_WARNING("The union of the perforated slabs holds " << unionVolume << " of their " << slabsVolume
                                                                  << ": the support is left unperforated");
      return nullptr;
    }
    return result;
  } catch (const std::exception& e) {
    VEL_LOG_ERROR("Body perforation failed: " << e.what());
  } catch (...) {
    VEL_LOG_ERROR("Body perforation failed: unknown exception");
  }
  return nullptr;
}

}  // namespace VELTORWireSupportCommon
