"""What the controller says about the arm itself: its model, device information,
diagnosis and start-up state (vv7.Robot.model(), device_info(), diagnosis(),
startup_state())."""

from dataclasses import dataclass
from typing import Any, Dict, NamedTuple, Tuple


@dataclass(frozen=True)
class RobotModel:
    """The arm's type number and link lengths (m) as the controller reports them at log-in."""

    type: int
    a3: float
    a4: float
    d1: float
    d2: float
    d5: float
    d6: float

    @classmethod
    def of(cls, raw: Dict[str, Any]) -> "RobotModel":
        dh = raw["dhPara"]
        return cls(int(raw["robotType"]), float(dh["A3"]), float(dh["A4"]), float(dh["D1"]), float(dh["D2"]),
                   float(dh["D5"]), float(dh["D6"]))

    def lengths(self) -> Dict[str, float]:
        """The link lengths (m) by their names A3, A4, D1, D2, D5, D6."""
        return {"A3": self.a3, "A4": self.a4, "D1": self.d1, "D2": self.d2, "D5": self.d5, "D6": self.d6}


class JointVersion(NamedTuple):
    """One joint's hardware and software versions and product identifier."""

    hardware: str
    software: str
    product_id: str


@dataclass(frozen=True)
class DeviceInfo:
    """The controller's device information (texts as reported, cut to their field sizes)."""

    type: int
    revision: str
    manufacturer: str
    joint_type: str
    description: str
    slave_board_version: str
    io_board_version: str
    joints: Tuple[JointVersion, ...]  # joint 1 first

    @classmethod
    def of(cls, raw: Dict[str, Any]) -> "DeviceInfo":
        joints = tuple(JointVersion(str(j["hwVersion"]), str(j["swVersion"]), str(j["productID"]))
                       for j in raw["joints"])
        return cls(int(raw["type"]), str(raw["revision"]), str(raw["manuID"]), str(raw["jointType"]),
                   str(raw["desc"]), str(raw["slaveDevVersion"]), str(raw["extendIoBoardVersion"]), joints)


@dataclass(frozen=True)
class Diagnosis:
    """The controller's diagnosis record. Flags are as the controller reports them;
    the position buffer is the one of the CAN-bus streaming mode (points)."""

    can_bus_status: int
    power_current: float  # A
    power_voltage: float  # V
    powered: bool  # arm power on
    controller_temperature: int  # degrees Celsius
    controller_humidity: int  # percent
    remote_halt: bool
    soft_emergency: bool
    remote_emergency: bool
    collision: bool
    force_control: bool
    brakes_released: bool
    end_speed: float  # m/s
    max_acceleration: int
    orpe_status: bool
    read_pose: bool
    mounting_pose_changed: bool
    encoder_error: bool
    static_collision_detect: bool
    joint_collision: int
    encoder_lines_error: bool
    joint_error: bool
    singularity_overspeed: bool
    current_alarm: bool
    tool_io_error: int
    mounting_pose_warning: bool
    buffer_capacity: int  # points the position buffer holds
    buffer_fill: int  # points in it now
    buffer_interrupted: int  # non-zero once the buffer ran dry while streaming

    @classmethod
    def of(cls, raw: Dict[str, Any]) -> "Diagnosis":
        return cls(*(raw[key] for key in _DIAGNOSIS_KEYS))

    def alarms(self) -> Tuple[str, ...]:
        """The names of the raised fault flags (empty when none is)."""
        return tuple(name for name in _ALARMS if getattr(self, name))


# The record's own names, in the order of Diagnosis's fields.
_DIAGNOSIS_KEYS = (
    "armCanbusStatus", "armPowerCurrent", "armPowerVoltage", "armPowerStatus", "contorllerTemp",
    "contorllerHumidity", "remoteHalt", "softEmergency", "remoteEmergency", "robotCollision", "forceControlMode",
    "brakeStuats", "robotEndSpeed", "robotMaxAcc", "orpeStatus", "enableReadPose", "robotMountingPoseChanged",
    "encoderErrorStatus", "staticCollisionDetect", "jointCollisionDetect", "encoderLinesError", "jointErrorStatus",
    "singularityOverSpeedAlarm", "robotCurrentAlarm", "toolIoError", "robotMountingPoseWarning",
    "macTargetPosBufferSize", "macTargetPosDataSize", "macDataInterruptWarning",
)

_ALARMS = (
    "remote_halt", "soft_emergency", "remote_emergency", "collision", "mounting_pose_changed", "encoder_error",
    "joint_collision", "encoder_lines_error", "joint_error", "singularity_overspeed", "current_alarm",
    "tool_io_error", "mounting_pose_warning", "buffer_interrupted",
)


class StartupState(NamedTuple):
    """Whether the arm is started up: power on and brakes released."""

    powered: bool
    brakes_released: bool

    @property
    def started(self) -> bool:
        return self.powered and self.brakes_released

    @classmethod
    def of(cls, diagnosis: Diagnosis) -> "StartupState":
        return cls(diagnosis.powered, diagnosis.brakes_released)
