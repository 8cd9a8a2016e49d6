// Conversions between the SDK records and the generated message classes, and
// the serialise/parse helpers the request builders and decoders share.

#include "protocol/ProtoEncodeDecode.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include <google/protobuf/stubs/logging.h>

#include "log/RepeatedLogLimiter.h"
#include "log/RobotLogPrint.h"
#include "protocol/ProtoCodecSupport.h"
#include "robotcommon.pb.h"
#include "robotcommunication.pb.h"
#include "robotmovecondition.pb.h"
#include "sensor.pb.h"

namespace verivovarov7::detail {

namespace mvr = movri_robot_namespace;
namespace pbc = movri::robot::common;
namespace pbm = movri::robot::communication;
namespace pbmc = movri::robot::movecondition;

// ------------------------------------------------------------------ shared helpers

namespace proto_codec {

namespace {

// Lines on the standard streams are thinned out like the log's: a controller
// sending undecodable frames would otherwise write one line per frame.
RepeatedLogLimiter& streamReportLimiter() {
    // The limiter is never deleted, so it is never destroyed at process exit and a report written
    // during static destruction still finds it alive.
    static RepeatedLogLimiter* limiter = new RepeatedLogLimiter();  // used until the process ends
    return *limiter;
}

}  // namespace

// Clears the limiter's memory of every text, so the next line of each text is written in full,
// without a left-out count.
void forgetStreamReportsForTesting() { streamReportLimiter().forget(); }

// Stream sinks go through the shared limiter, keyed by the text's contents, and are flushed line
// by line. The Log sink is not limited and writes at the SDK's error level.
void report(const Failure& failure) {
    switch (failure.sink) {
        case Sink::Stderr:
        case Sink::Stdout: {
            uint64_t leftOut = 0;
            // The key is the string hash narrowed to int, so two texts are treated as one only
            // when their hashes agree in the kept bits. Equal texts at different addresses get the
            // same key.
            const int key = static_cast<int>(std::hash<std::string_view>{}(failure.text));
            // A false result means this text is being held back. Otherwise leftOut carries how
            // many lines of it were dropped since the last one written.
            if (!streamReportLimiter().shouldLog(key, leftOut)) {
                break;
            }
            std::FILE* stream = failure.sink == Sink::Stderr ? stderr : stdout;
            if (leftOut > 0) {
                // For example, with three lines of the text held back since the last one, this
                // writes "text (3 similar lines left out)" followed by a newline.
                std::fprintf(stream, "%s (%llu similar lines left out)\n", failure.text,
                             static_cast<unsigned long long>(leftOut));
            } else {
                std::fprintf(stream, "%s\n", failure.text);
            }
            // The flush puts the line out at once even when the stream is fully buffered, as
            // stdout usually is when it goes to a pipe or file.
            std::fflush(stream);
            break;
        }
        case Sink::Log:
            // The text is passed as an argument, not as the format, so a '%' inside it is printed
            // rather than read as a directive.
            robotLog(RobotLogError, "%s", failure.text);
            break;
    }
}

namespace {

// Protobuf's own log lines (a Debug build's generated parsers report invalid
// UTF-8 this way) go to the SDK log at the debug level instead of standard
// error, where only the codec's documented reports belong. Installed during
// static initialisation, before any thread can parse, as protobuf requires.
void routeProtobufLog(google::protobuf::LogLevel, const char*, int, const std::string& message) {
    // The level, file and line that protobuf passes are dropped; only the message text reaches the
    // debug log.
    robotLog(RobotLogDebug, "sdk protobuf log: %s", message.c_str());
}

// The comma expression installs the handler during dynamic initialisation of this constant; the
// bool itself only carries the call.
[[maybe_unused]] const bool kProtobufLogRouted = (google::protobuf::SetLogHandler(&routeProtobufLog), true);

// The per-thread scratch state. block and size are the current region, wanted is the size the next
// lease should allocate, and leased is true while an arena on this thread is using the region.
struct ScratchRegion {
    std::unique_ptr<char[]> block;
    size_t size = 0;
    size_t wanted = 0;
    bool leased = false;
};

// Being thread_local, each thread has its own region and flag, so no locking is needed between
// threads.
thread_local ScratchRegion t_scratch;

}  // namespace

// Only the outermost arena on a thread takes the lease. A nested one sees leased already set,
// keeps m_leased false and uses its own inline block.
MessageArena::ScratchLease::ScratchLease() : m_leased(!t_scratch.leased) {
    if (!m_leased) {
        return;
    }
    t_scratch.leased = true;
    // The region only grows, and only when remember asked for more than it holds. The old block is
    // freed before the new one is allocated, so both are never held at once, and size reads 0 in
    // between.
    if (t_scratch.wanted > t_scratch.size) {
        t_scratch.block.reset();
        t_scratch.size = 0;
        try {
            t_scratch.block.reset(new char[t_scratch.wanted]);
            t_scratch.size = t_scratch.wanted;
        } catch (const std::bad_alloc&) {
            // With wanted at 0 the region stays empty. Later leases use the inline block until
            // remember asks for a new size.
            t_scratch.wanted = 0;  // run without scratch memory
        }
    }
}

// Only the lease that set the flag clears it, so a nested arena ending does not free the region
// while the outer arena is still using it.
MessageArena::ScratchLease::~ScratchLease() {
    if (m_leased) {
        t_scratch.leased = false;
    }
}

// Scratch is used only when this lease holds it and it is larger than the inline block. For
// example, on a thread's first call size is 0, so the 1024-byte inline block is the first block.
// Later blocks the arena adds are capped at 1 MiB each.
google::protobuf::ArenaOptions MessageArena::ScratchLease::options(char* inlineBlock, size_t inlineSize) const {
    google::protobuf::ArenaOptions opts;
    const bool useScratch = m_leased && t_scratch.size > inlineSize;
    opts.initial_block = useScratch ? t_scratch.block.get() : inlineBlock;
    opts.initial_block_size = useScratch ? t_scratch.size : inlineSize;
    opts.max_block_size = 1u << 20;
    return opts;
}

// For example, 400000 bytes used against a 0-byte region sets wanted to 500000, which the next
// lease on this thread allocates. Usage of 7 MiB and more gives the 8 MiB cap. A call while the
// region is not leased changes nothing.
void MessageArena::ScratchLease::remember(size_t bytesUsed) {
    if (m_leased && bytesUsed > t_scratch.size) {
        // Headroom, so a slightly longer list next time still fits.
        t_scratch.wanted = std::min(kMaxScratchBytes, bytesUsed + bytesUsed / 4);
    }
}

// out is emptied first, so every false return leaves it empty. The buffer is moved into out only
// after a complete write of exactly the computed size.
bool serializeToBuffer(const google::protobuf::MessageLite& msg, ProtoBuffer& out) {
    out.reset();
    // Release builds of the protobuf library encode incomplete messages without
    // complaint; the controller would then reject the payload, so refuse here.
    if (!msg.IsInitialized()) {
        return false;
    }
    // ByteSizeLong also stores each sub-message's size. SerializeWithCachedSizesToArray depends on
    // those stored sizes, so this call has to come first.
    const size_t size = msg.ByteSizeLong();
    // Protobuf's cached sizes are ints, so a message beyond INT_MAX bytes cannot be written this
    // way.
    if (size > static_cast<size_t>(INT_MAX)) {
        return false;
    }
    try {
        ProtoBuffer buffer = ProtoBuffer::allocate(size);
        uint8_t* end = msg.SerializeWithCachedSizesToArray(buffer.data());
        // A different length means the message changed between sizing and writing. That buffer is
        // dropped and out stays empty.
        if (static_cast<size_t>(end - buffer.data()) != size) {
            return false;
        }
        out = std::move(buffer);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

void setPos(pbc::Pos& to, double x, double y, double z) {
    to.set_x(x);
    to.set_y(y);
    to.set_z(z);
}

void setPos(pbc::Pos& to, const mvr::Pos& from) { setPos(to, from.x, from.y, from.z); }

void setOri(pbc::Ori& to, const mvr::Ori& from) {
    to.set_w(from.w);
    to.set_x(from.x);
    to.set_y(from.y);
    to.set_z(from.z);
}

void readOri(const pbc::Ori& from, mvr::Ori& to) {
    to.w = from.w();
    to.x = from.x();
    to.y = from.y();
    to.z = from.z();
}

}  // namespace proto_codec

namespace {

using proto_codec::Failure;
using proto_codec::setOri;
using proto_codec::setPos;
using proto_codec::readOri;
using proto_codec::Sink;

}  // namespace

// ------------------------------------------------------------------ waypoints

bool ProtoEncodeDecode::roadPointTypeConversion(const mvr::wayPoint_S& from, pbc::ProtoRoadPoint& to) {
    // The position is written both as a Pos entry and as a three-value vector, so a reader of
    // either form finds it. Because the function appends with add, it expects a fresh message; a
    // reused one would collect duplicate entries. It always returns true.
    pbc::cartesianPos_U* cartPos = to.mutable_cartpos();
    setPos(*cartPos->add_position(), from.cartPos.x, from.cartPos.y, from.cartPos.z);
    const double position[3] = {from.cartPos.x, from.cartPos.y, from.cartPos.z};
    cartPos->mutable_positionvector()->Add(std::begin(position), std::end(position));
    setOri(*to.mutable_orientation(), from.orientation);
    to.mutable_jointpos()->Add(std::begin(from.jointpos), std::end(from.jointpos));
    return true;
}

// The position comes from the first Pos entry, or else from the first three vector values. With
// neither present, cartPos is left untouched and the result is false.
bool ProtoEncodeDecode::roadPointTypeConversion(const pbc::ProtoRoadPoint& from, mvr::wayPoint_S& to) {
    const pbc::cartesianPos_U& cartPos = from.cartpos();
    bool positionFound = true;
    if (cartPos.position_size() > 0) {
        const pbc::Pos& pos = cartPos.position(0);
        to.cartPos = {pos.x(), pos.y(), pos.z()};
    } else if (cartPos.positionvector_size() >= 3) {
        to.cartPos = {cartPos.positionvector(0), cartPos.positionvector(1), cartPos.positionvector(2)};
    } else {
        positionFound = false;
    }
    // The orientation is read whether or not it was present on the wire, and before the joint
    // check, so it and cartPos are already written when the function returns false.
    readOri(from.orientation(), to.orientation);
    // Exactly six joint values are required. Any other count returns false with to.jointpos
    // unchanged; when the count is six, the copy below writes exactly six values.
    if (from.jointpos_size() != 6) {
        return false;
    }
    std::copy(from.jointpos().begin(), from.jointpos().end(), to.jointpos);
    return positionFound;
}

// ------------------------------------------------------------------ motion profile

bool ProtoEncodeDecode::jointCartUTypeConversion(const joint_cart_U& from, pbc::joint_cart_U& to) {
    // The values are appended, not set, so converting into a non-empty message lengthens its list.
    for (double value : from.jointPara) {
        to.add_jointpara(value);
    }
    return true;
}

bool ProtoEncodeDecode::jointCartUTypeConversion(const pbc::joint_cart_U& from, joint_cart_U& to) {
    // Zeroing first means a short wire list leaves the remaining joints at 0, and values past the
    // sixth are ignored. For example, four values fill entries 0 to 3 and leave 4 and 5 at 0.
    std::fill(std::begin(to.jointPara), std::end(to.jointPara), 0.0);
    const int count = std::min(6, from.jointpara_size());
    std::copy(from.jointpara().begin(), from.jointpara().begin() + count, to.jointPara);
    return true;
}

bool ProtoEncodeDecode::cartesianOriUTypeConversion(const cartesian_Ori_U& from, pbc::cartesianOri_U& to) {
    // Like waypoints, the quaternion goes out in both forms: one Ori entry and the four-value
    // vector in w, x, y, z order.
    setOri(*to.add_orientation(), mvr::Ori{from.w, from.x, from.y, from.z});
    to.add_quaternionvector(from.w);
    to.add_quaternionvector(from.x);
    to.add_quaternionvector(from.y);
    to.add_quaternionvector(from.z);
    return true;
}

// The Ori entry is applied first, then each vector value overwrites its component in w, x, y, z
// order. For example, a vector of two values replaces only w and x. With neither form present, to
// is unchanged.
bool ProtoEncodeDecode::cartesianOriUTypeConversion(const pbc::cartesianOri_U& from, cartesian_Ori_U& to) {
    if (from.orientation_size() > 0) {
        const pbc::Ori& ori = from.orientation(0);
        to = {ori.w(), ori.x(), ori.y(), ori.z()};
    }
    // Where both are present the vector wins.
    double* const members[4] = {&to.w, &to.x, &to.y, &to.z};
    const int count = std::min(4, from.quaternionvector_size());
    for (int i = 0; i < count; ++i) {
        *members[i] = from.quaternionvector(i);
    }
    return true;
}

// True only when all three enum values exist in the schema. Exactly then does the conversion below
// set all three fields.
bool ProtoEncodeDecode::isMoveProfileEncodable(const RobotMoveProfile& profile) {
    return pbmc::move_mode_IsValid(static_cast<int>(profile.moveMode)) &&
           pbmc::move_track_IsValid(static_cast<int>(profile.subMoveMode)) &&
           pbmc::teach_mode_IsValid(static_cast<int>(profile.teachMode));
}

void ProtoEncodeDecode::MovriRobotMoveProfileType2ProtoType(const RobotMoveProfile& from, pbc::RobotMoveProfile& to) {
    // Values the wire does not know stay unset; the incomplete message then refuses to serialise.
    if (pbmc::move_mode_IsValid(static_cast<int>(from.moveMode))) {
        to.set_movemode(static_cast<pbmc::move_mode>(from.moveMode));
    }
    if (pbmc::move_track_IsValid(static_cast<int>(from.subMoveMode))) {
        to.set_submovemode(static_cast<pbmc::move_track>(from.subMoveMode));
    }
    if (pbmc::teach_mode_IsValid(static_cast<int>(from.teachMode))) {
        to.set_teachmode(static_cast<pbmc::teach_mode>(from.teachMode));
    }
    // The remaining fields have no range check and are always set.
    to.set_enableiterik(from.enableIterIk);
    to.set_tooltrack(from.toolTrack);
    setPos(*to.mutable_toolinendposition(), from.toolInEndPosition.x, from.toolInEndPosition.y,
           from.toolInEndPosition.z);
    setOri(*to.mutable_toolinendorientation(), from.toolInEndOrientation);

    // The relative orientation goes through the cartesianOri conversion, so it too is written in
    // both forms. The position floats are appended one by one.
    pbc::relativeMove_t* relative = to.mutable_relativemove();
    relative->set_ena(from.relativeMove.ena);
    for (float value : from.relativeMove.relativePosition) {
        relative->add_relativeposition(value);
    }
    const mvr::Ori& relOri = from.relativeMove.relativeOri;
    cartesianOriUTypeConversion(cartesian_Ori_U{relOri.w, relOri.x, relOri.y, relOri.z},
                                *relative->mutable_relativeorientation());

    // Both limits are appended through the joint conversion, so a target that already holds values
    // ends up with longer lists.
    jointCartUTypeConversion(from.maxVelc, *to.mutable_maxvelc());
    jointCartUTypeConversion(from.maxAcc, *to.mutable_maxacc());
    to.set_blendradius(from.blendRadius);
    to.set_circularlooptimes(from.circularLoopTimes);
    to.mutable_arrivalahead()->set_arrivalaheadstat(from.arrivalAhead.arrivalAheadStat);
    to.mutable_arrivalahead()->set_arrivalaheadthr(from.arrivalAhead.arrivalAheadThr);
}

// The enum values are cast without a range check. The other fields are taken from the message's
// getters, which return the field default when a field is unset.
void ProtoEncodeDecode::ProtoRobotMoveProfileType2MovriType(const pbc::RobotMoveProfile& from, RobotMoveProfile& to) {
    to.moveMode = static_cast<move_mode>(from.movemode());
    to.subMoveMode = static_cast<mvr::move_track>(from.submovemode());
    to.teachMode = static_cast<mvr::teach_mode>(from.teachmode());
    to.enableIterIk = from.enableiterik();
    to.toolTrack = from.tooltrack();
    const pbc::Pos& toolPos = from.toolinendposition();
    to.toolInEndPosition = {toolPos.x(), toolPos.y(), toolPos.z()};
    readOri(from.toolinendorientation(), to.toolInEndOrientation);

    const pbc::relativeMove_t& relative = from.relativemove();
    to.relativeMove.ena = relative.ena();
    // The relative position is copied only when the wire holds exactly three values; with any
    // other count, the three members keep what they held before.
    if (relative.relativeposition_size() == 3) {
        std::copy(relative.relativeposition().begin(), relative.relativeposition().end(),
                  to.relativeMove.relativePosition);
    }
    mvr::Ori& relOri = to.relativeMove.relativeOri;
    // The current values are passed in as the starting point, so components the wire does not
    // carry keep what they held before.
    cartesian_Ori_U ori{relOri.w, relOri.x, relOri.y, relOri.z};
    cartesianOriUTypeConversion(relative.relativeorientation(), ori);
    relOri = {ori.w, ori.x, ori.y, ori.z};

    jointCartUTypeConversion(from.maxvelc(), to.maxVelc);
    jointCartUTypeConversion(from.maxacc(), to.maxAcc);
    to.blendRadius = from.blendradius();
    to.circularLoopTimes = from.circularlooptimes();
    to.arrivalAhead.arrivalAheadStat = from.arrivalahead().arrivalaheadstat();
    to.arrivalAhead.arrivalAheadThr = from.arrivalahead().arrivalaheadthr();
}

// Reserving first avoids growing the list repeatedly for long waypoint lists. The per-point
// results are not checked, and the function always returns true.
bool ProtoEncodeDecode::RobotMovePatamTypeConversion(const RobotMoveProfile& profile,
                                                     const std::vector<mvr::wayPoint_S>& waypoints,
                                                     pbc::RobotMove& to) {
    MovriRobotMoveProfileType2ProtoType(profile, *to.mutable_move_profile());
    to.mutable_roadpointvector()->Reserve(static_cast<int>(waypoints.size()));
    for (const mvr::wayPoint_S& waypoint : waypoints) {
        roadPointTypeConversion(waypoint, *to.add_roadpointvector());
    }
    return true;
}

// The output list is replaced, not appended to.
bool ProtoEncodeDecode::RobotMovePatamTypeConversion(const pbc::RobotMove& from, RobotMoveProfile& profile,
                                                     std::vector<mvr::wayPoint_S>& waypoints) {
    ProtoRobotMoveProfileType2MovriType(from.move_profile(), profile);
    waypoints.clear();
    waypoints.reserve(static_cast<size_t>(from.roadpointvector_size()));
    for (const pbc::ProtoRoadPoint& roadPoint : from.roadpointvector()) {
        // Each point starts value-initialised and is kept whatever the per-point conversion
        // returns. A point whose position or joints were not read keeps zeros there; its
        // orientation is always read.
        mvr::wayPoint_S waypoint{};
        roadPointTypeConversion(roadPoint, waypoint);
        waypoints.push_back(waypoint);
    }
    return true;
}

// ------------------------------------------------------------------ one-to-one records

namespace {

// One TcpParam is filled the same way for both the autorun and the manual set.
void setTcp(pbm::TcpParam& to, const TcpParam& from) {
    to.set_positionx(from.positionX);
    to.set_positiony(from.positionY);
    to.set_positionz(from.positionZ);
    to.set_payload(from.payload);
}

TcpParam readTcp(const pbm::TcpParam& from) {
    return TcpParam{from.positionx(), from.positiony(), from.positionz(), from.payload()};
}

}  // namespace

bool ProtoEncodeDecode::robotTcpParamTypeConversion(const RobotTcpParam& from, pbm::RobotTcpParam& to) {
    setTcp(*to.mutable_paramautorun(), from.paramAutorun);
    setTcp(*to.mutable_parammanual(), from.paramManual);
    return true;
}

bool ProtoEncodeDecode::robotTcpParamTypeConversion(const pbm::RobotTcpParam& from, RobotTcpParam& to) {
    to.paramAutorun = readTcp(from.paramautorun());
    to.paramManual = readTcp(from.parammanual());
    return true;
}

bool ProtoEncodeDecode::jointStatusTypeConversion(const mvr::JointStatus& from, pbc::ProtoJointStatus& to) {
    to.set_jointcurrenti(from.jointCurrentI);
    to.set_jointspeedmoto(from.jointSpeedMoto);
    to.set_jointposj(from.jointPosJ);
    to.set_jointcurvol(from.jointCurVol);
    to.set_jointcurtemp(from.jointCurTemp);
    to.set_jointtagcurrenti(from.jointTagCurrentI);
    to.set_jointtagspeedmoto(from.jointTagSpeedMoto);
    to.set_jointtagposj(from.jointTagPosJ);
    to.set_jointerrornum(from.jointErrorNum);
    return true;
}

bool ProtoEncodeDecode::jointStatusTypeConversion(const pbc::ProtoJointStatus& from, mvr::JointStatus& to) {
    to.jointCurrentI = from.jointcurrenti();
    to.jointSpeedMoto = from.jointspeedmoto();
    to.jointPosJ = from.jointposj();
    to.jointCurVol = from.jointcurvol();
    to.jointCurTemp = from.jointcurtemp();
    to.jointTagCurrentI = from.jointtagcurrenti();
    to.jointTagSpeedMoto = from.jointtagspeedmoto();
    to.jointTagPosJ = from.jointtagposj();
    // The narrowing keeps the low 16 bits. For example, 70000 on the wire becomes 4464.
    to.jointErrorNum = static_cast<uint16_t>(from.jointerrornum());
    return true;
}

bool ProtoEncodeDecode::robotDiagnosisTypeConversionToProto(const mvr::RobotDiagnosis& from,
                                                            pbm::RobotDiagnosis& to) {
    to.set_armcanbusstatus(from.armCanbusStatus);
    to.set_armpowercurrent(from.armPowerCurrent);
    to.set_armpowervoltage(from.armPowerVoltage);
    to.set_armpowerstatus(from.armPowerStatus);
    to.set_contorllertemp(from.contorllerTemp);
    to.set_contorllerhumidity(from.contorllerHumidity);
    to.set_remotehalt(from.remoteHalt);
    to.set_softemergency(from.softEmergency);
    to.set_remoteemergency(from.remoteEmergency);
    to.set_robotcollision(from.robotCollision);
    to.set_forcecontrolmode(from.forceControlMode);
    to.set_brakestuats(from.brakeStuats);
    to.set_robotendspeed(from.robotEndSpeed);
    to.set_robotmaxacc(from.robotMaxAcc);
    to.set_orpestatus(from.orpeStatus);
    to.set_enablereadpose(from.enableReadPose);
    to.set_robotmountingposechanged(from.robotMountingPoseChanged);
    to.set_encodererrorstatus(from.encoderErrorStatus);
    to.set_staticcollisiondetect(from.staticCollisionDetect);
    to.set_jointcollisiondetect(from.jointCollisionDetect);
    to.set_encoderlineserror(from.encoderLinesError);
    to.set_jointerrorstatus(from.jointErrorStatus);
    to.set_singularityoverspeedalarm(from.singularityOverSpeedAlarm);
    to.set_robotcurrentalarm(from.robotCurrentAlarm);
    to.set_toolioerror(from.toolIoError);
    to.set_robotmountingposewarning(from.robotMountingPoseWarning);
    to.set_mactargetposbuffersize(from.macTargetPosBufferSize);
    to.set_mactargetposdatasize(from.macTargetPosDataSize);
    to.set_macdatainterruptwarning(from.macDataInterruptWarning);
    return true;
}

bool ProtoEncodeDecode::robotDiagnosisTypeConversionToStruct(const pbm::RobotDiagnosis& from,
                                                             mvr::RobotDiagnosis& to) {
    // Each narrowing cast here keeps only the low bits of the wire value. For example, an
    // armcanbusstatus of 300 becomes 44.
    to.armCanbusStatus = static_cast<uint8_t>(from.armcanbusstatus());
    to.armPowerCurrent = from.armpowercurrent();
    to.armPowerVoltage = from.armpowervoltage();
    to.armPowerStatus = from.armpowerstatus();
    to.contorllerTemp = static_cast<int8_t>(from.contorllertemp());
    to.contorllerHumidity = static_cast<uint8_t>(from.contorllerhumidity());
    to.remoteHalt = from.remotehalt();
    to.softEmergency = from.softemergency();
    to.remoteEmergency = from.remoteemergency();
    to.robotCollision = from.robotcollision();
    to.forceControlMode = from.forcecontrolmode();
    to.brakeStuats = from.brakestuats();
    to.robotEndSpeed = from.robotendspeed();
    to.robotMaxAcc = from.robotmaxacc();
    to.orpeStatus = from.orpestatus();
    to.enableReadPose = from.enablereadpose();
    to.robotMountingPoseChanged = from.robotmountingposechanged();
    to.encoderErrorStatus = from.encodererrorstatus();
    to.staticCollisionDetect = from.staticcollisiondetect();
    to.jointCollisionDetect = static_cast<uint8_t>(from.jointcollisiondetect());
    to.encoderLinesError = from.encoderlineserror();
    to.jointErrorStatus = from.jointerrorstatus();
    to.singularityOverSpeedAlarm = from.singularityoverspeedalarm();
    to.robotCurrentAlarm = from.robotcurrentalarm();
    to.toolIoError = static_cast<uint8_t>(from.toolioerror());
    to.robotMountingPoseWarning = from.robotmountingposewarning();
    to.macTargetPosBufferSize = static_cast<uint16_t>(from.mactargetposbuffersize());
    to.macTargetPosDataSize = static_cast<uint16_t>(from.mactargetposdatasize());
    to.macDataInterruptWarning = static_cast<uint8_t>(from.macdatainterruptwarning());
    return true;
}

bool ProtoEncodeDecode::robotGravityComponentTypeConversion(const mvr::RobotGravityComponent& from,
                                                            pbm::RobotGravityComponent& to) {
    to.set_x(from.x);
    to.set_y(from.y);
    to.set_z(from.z);
    return true;
}

bool ProtoEncodeDecode::robotGravityComponentTypeConversion(const pbm::RobotGravityComponent& from,
                                                            mvr::RobotGravityComponent& to) {
    // The three components are assigned in x, y, z order.
    to = {from.x(), from.y(), from.z()};
    return true;
}

bool ProtoEncodeDecode::robotCollisionCurrentTypeConversion(const RobotCollisionCurrent& from,
                                                            pbm::RobotCollisionCurrent& to) {
    to.set_collisionclass(from.collisionClass);
    return true;
}

bool ProtoEncodeDecode::robotCollisionCurrentTypeConversion(const pbm::RobotCollisionCurrent& from,
                                                            RobotCollisionCurrent& to) {
    // As above, only the low 8 bits of the class survive.
    to.collisionClass = static_cast<uint8_t>(from.collisionclass());
    return true;
}

bool ProtoEncodeDecode::RobotSafetyConfigTypeConversion(const mvr::RobotSafetyConfig& from,
                                                        pbc::ProtoRobotSafetyConfig& to) {
    // Each joint speed is appended, so a fresh message ends up with one entry per array element.
    for (uint16_t speed : from.robotReducedConfigJointSpeed) {
        to.add_robotreducedconfigjointspeed(speed);
    }
    // The four unsigned limits are carried as int32 on the wire; the reverse conversion casts them
    // back to uint32_t.
    to.set_robotreducedconfigtcpspeed(static_cast<int32_t>(from.robotReducedConfigTcpSpeed));
    to.set_robotreducedconfigtcpforce(static_cast<int32_t>(from.robotReducedConfigTcpForce));
    to.set_robotreducedconfigmomentum(static_cast<int32_t>(from.robotReducedConfigMomentum));
    to.set_robotreducedconfigpower(static_cast<int32_t>(from.robotReducedConfigPower));
    to.set_robotsafeguradresetconfig(from.robotSafeguradResetConfig);
    to.set_robotoperationalmodeconfig(from.robotOperationalModeConfig);
    return true;
}

bool ProtoEncodeDecode::RobotSafetyConfigTypeConversion(const pbc::ProtoRobotSafetyConfig& from,
                                                        mvr::RobotSafetyConfig& to) {
    // At most six speeds are copied and extra wire values are ignored. Unlike the joint limits,
    // entries the wire lacks are not zeroed: they keep their previous values.
    const int count = std::min(6, from.robotreducedconfigjointspeed_size());
    for (int i = 0; i < count; ++i) {
        to.robotReducedConfigJointSpeed[i] = static_cast<uint16_t>(from.robotreducedconfigjointspeed(i));
    }
    to.robotReducedConfigTcpSpeed = static_cast<uint32_t>(from.robotreducedconfigtcpspeed());
    to.robotReducedConfigTcpForce = static_cast<uint32_t>(from.robotreducedconfigtcpforce());
    to.robotReducedConfigMomentum = static_cast<uint32_t>(from.robotreducedconfigmomentum());
    to.robotReducedConfigPower = static_cast<uint32_t>(from.robotreducedconfigpower());
    to.robotSafeguradResetConfig = static_cast<uint8_t>(from.robotsafeguradresetconfig());
    to.robotOperationalModeConfig = static_cast<uint8_t>(from.robotoperationalmodeconfig());
    return true;
}

bool ProtoEncodeDecode::OrpeSafetyStatusTypeConversion(const mvr::OrpeSafetyStatus& from,
                                                       pbc::ProtoOrpeSafetyStatus& to) {
    to.set_orpepause(from.orpePause);
    to.set_orpestop(from.orpeStop);
    // Every element of orpeError is appended, one wire entry each.
    for (uint8_t error : from.orpeError) {
        to.add_orpeerror(error);
    }
    to.set_systememergencystop(from.systemEmergencyStop);
    to.set_reducedmodeerror(from.reducedModeError);
    to.set_safetyguardresetsucc(from.safetyguardResetSucc);
    return true;
}

bool ProtoEncodeDecode::OrpeSafetyStatusTypeConversion(const pbc::ProtoOrpeSafetyStatus& from,
                                                       mvr::OrpeSafetyStatus& to) {
    to.orpePause = static_cast<uint8_t>(from.orpepause());
    to.orpeStop = static_cast<uint8_t>(from.orpestop());
    // As with the joint speeds, at most 16 errors are copied, and entries past the wire's count
    // keep their previous values.
    const int count = std::min(16, from.orpeerror_size());
    for (int i = 0; i < count; ++i) {
        to.orpeError[i] = static_cast<uint8_t>(from.orpeerror(i));
    }
    to.systemEmergencyStop = static_cast<uint8_t>(from.systememergencystop());
    to.reducedModeError = static_cast<uint8_t>(from.reducedmodeerror());
    to.safetyguardResetSucc = static_cast<uint8_t>(from.safetyguardresetsucc());
    return true;
}

}  // namespace verivovarov7::detail
