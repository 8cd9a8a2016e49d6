/*
 * The layout tables are built from two X-macro lists of names, which a translation unit expands by
 * defining X to produce whatever it measures. CRecordLayout.c defines X as "sizeof(type),
 * alignof(type)," and appends a closing 0. That turns the 51 names of VV7_RECORD_TYPES into 102
 * values plus the terminator, in list order. Because every table follows the order of these lists,
 * inserting or removing a name shifts every entry after it. Both measuring units must therefore
 * expand the same list with an X of the same shape, or their arrays stop lining up. Every name
 * must be visible under its short name, so a unit that defines VV7_NO_SHORT_NAMES cannot expand
 * these lists.
 */
#pragma once

/* The records of the C interface as X-macro lists, so that a C and a C++
 * translation unit can measure the same records and members. */

#define VV7_RECORD_TYPES(X)              \
    X(Pos)                               \
    X(Ori)                               \
    X(Rpy)                               \
    X(wayPoint_S)                        \
    X(JointParam)                        \
    X(JointVelcAccParam)                 \
    X(RobotJointOffset)                  \
    X(RobotDhPara)                       \
    X(ToolInEndDesc)                     \
    X(ToolInertia)                       \
    X(ToolDynamicsParam)                 \
    X(CoordCalibrateByJointAngleAndTool) \
    X(MoveRelative)                      \
    X(move_track)                        \
    X(teach_mode)                        \
    X(ToolKinematicsOriCalibrateMathod)  \
    X(Robot_Dyn_identify_traj)           \
    X(RobotType)                         \
    X(MoveProfile_t)                     \
    X(JointRange)                        \
    X(JointRangeOfMotion)                \
    X(RegulateSpeedModeConfig_t)         \
    X(WeaveMove)                         \
    X(SeamTracking)                      \
    X(RobotRecongnitionParam)            \
    X(RobotIoType)                       \
    X(IO_STATUS)                         \
    X(ToolDigitalIOAddr)                 \
    X(ToolIOType)                        \
    X(ToolPowerType)                     \
    X(RobotMoveControlCommand)           \
    X(RobotState)                        \
    X(RobotWorkMode)                     \
    X(RobotControlCommand)               \
    X(update_board_firmware_cmd)         \
    X(ROBOT_SERVICE_STATE)               \
    X(RobotEventType)                    \
    X(JointStatus)                       \
    X(JointCommonData)                   \
    X(RobotDiagnosis)                    \
    X(RobotGravityComponent)             \
    X(RobotSafetyConfig)                 \
    X(OrpeSafetyStatus)                  \
    X(JointVersion)                      \
    X(RobotDevInfo)                      \
    X(RobotDiagnosisIODesc)              \
    X(RobotAnalogIODesc)                 \
    X(RobotIoDesc)                       \
    X(IK_SOLUTIONS)                      \
    X(RS_ROBOT_EVENT_INFO)               \
    X(RobotErrorCode)

/* Each entry names a record and one of its direct members, and CRecordLayout.c passes each entry
   to offsetof. A member that does not exist, or a nested path, stops the C unit from compiling.
   Pos expands to three offsets (x, y, z), and array members such as wayPoint_S jointpos give the
   offset of their first element. Types in VV7_RECORD_TYPES with no entries here, such as
   teach_mode, RobotType or move_track, are compared by size and alignment only. The entries of one
   record are kept together, so a new member is added beside its record's other lines. */
#define VV7_RECORD_MEMBERS(X)                          \
    X(Pos, x)                                          \
    X(Pos, y)                                          \
    X(Pos, z)                                          \
    X(Ori, w)                                          \
    X(Ori, x)                                          \
    X(Ori, y)                                          \
    X(Ori, z)                                          \
    X(Rpy, rx)                                         \
    X(Rpy, ry)                                         \
    X(Rpy, rz)                                         \
    X(wayPoint_S, cartPos)                             \
    X(wayPoint_S, orientation)                         \
    X(wayPoint_S, jointpos)                            \
    X(JointParam, jointPos)                            \
    X(JointVelcAccParam, jointPara)                    \
    X(RobotJointOffset, joint1)                        \
    X(RobotJointOffset, joint2)                        \
    X(RobotJointOffset, joint3)                        \
    X(RobotJointOffset, joint4)                        \
    X(RobotJointOffset, joint5)                        \
    X(RobotJointOffset, joint6)                        \
    X(RobotDhPara, A3)                                 \
    X(RobotDhPara, A4)                                 \
    X(RobotDhPara, D1)                                 \
    X(RobotDhPara, D2)                                 \
    X(RobotDhPara, D5)                                 \
    X(RobotDhPara, D6)                                 \
    X(ToolInEndDesc, toolInEndPosition)                \
    X(ToolInEndDesc, toolInEndOrientation)             \
    X(ToolInertia, xx)                                 \
    X(ToolInertia, xy)                                 \
    X(ToolInertia, xz)                                 \
    X(ToolInertia, yy)                                 \
    X(ToolInertia, yz)                                 \
    X(ToolInertia, zz)                                 \
    X(ToolDynamicsParam, positionX)                    \
    X(ToolDynamicsParam, positionY)                    \
    X(ToolDynamicsParam, positionZ)                    \
    X(ToolDynamicsParam, payload)                      \
    X(ToolDynamicsParam, toolInertia)                  \
    X(CoordCalibrateByJointAngleAndTool, coordType)    \
    X(CoordCalibrateByJointAngleAndTool, methods)      \
    X(CoordCalibrateByJointAngleAndTool, jointPara)    \
    X(CoordCalibrateByJointAngleAndTool, toolDesc)     \
    X(MoveRelative, ena)                               \
    X(MoveRelative, relativePosition)                  \
    X(MoveRelative, relativeOri)                       \
    X(MoveProfile_t, jointMaxAcc)                      \
    X(MoveProfile_t, jointMaxVelc)                     \
    X(MoveProfile_t, endMaxLineAcc)                    \
    X(MoveProfile_t, endMaxLineVelc)                   \
    X(MoveProfile_t, relativeMove)                     \
    X(MoveProfile_t, userCoord)                        \
    X(MoveProfile_t, reserved)                         \
    X(MoveProfile_t, toolInEndDesc)                    \
    X(JointRange, minValue)                            \
    X(JointRange, maxValue)                            \
    X(JointRangeOfMotion, enable)                      \
    X(JointRangeOfMotion, rangeValues)                 \
    X(RegulateSpeedModeConfig_t, scalarParam1)         \
    X(RegulateSpeedModeConfig_t, scalarParam2)         \
    X(RegulateSpeedModeConfig_t, jointParam1)          \
    X(RegulateSpeedModeConfig_t, jointParam2)          \
    X(WeaveMove, weaveEnable)                          \
    X(WeaveMove, weaveMode)                            \
    X(WeaveMove, weaveParam)                           \
    X(SeamTracking, trackEnable)                       \
    X(SeamTracking, currentRoadPoint)                  \
    X(SeamTracking, nextRoadPoint)                     \
    X(SeamTracking, timeInterval)                      \
    X(SeamTracking, currentPosError)                   \
    X(SeamTracking, maxVel)                            \
    X(SeamTracking, maxAcc)                            \
    X(SeamTracking, paraChanged)                       \
    X(RobotRecongnitionParam, kind)                    \
    X(RobotRecongnitionParam, length)                  \
    X(RobotRecongnitionParam, data)                    \
    X(JointStatus, jointCurrentI)                      \
    X(JointStatus, jointSpeedMoto)                     \
    X(JointStatus, jointPosJ)                          \
    X(JointStatus, jointCurVol)                        \
    X(JointStatus, jointCurTemp)                       \
    X(JointStatus, jointTagCurrentI)                   \
    X(JointStatus, jointTagSpeedMoto)                  \
    X(JointStatus, jointTagPosJ)                       \
    X(JointStatus, jointErrorNum)                      \
    X(JointCommonData, JointCurVol)                    \
    X(JointCommonData, JointCurTemp)                   \
    X(JointCommonData, JointWorkMode)                  \
    X(JointCommonData, JointDriEnable)                 \
    X(JointCommonData, JointOpenPwm)                   \
    X(JointCommonData, JointTagCurrent)                \
    X(JointCommonData, JointTagSpeed)                  \
    X(JointCommonData, JointTagPos)                    \
    X(JointCommonData, JointMaxCur)                    \
    X(JointCommonData, JointMaxSpeed)                  \
    X(JointCommonData, JointMaxAcc)                    \
    X(JointCommonData, JointMINPos)                    \
    X(JointCommonData, JointMAXPos)                    \
    X(JointCommonData, JointSEVLock)                   \
    X(JointCommonData, JointCurP)                      \
    X(JointCommonData, JointCurI)                      \
    X(JointCommonData, JointCurD)                      \
    X(JointCommonData, JointSpeedP)                    \
    X(JointCommonData, JointSpeedI)                    \
    X(JointCommonData, JointSpeedD)                    \
    X(JointCommonData, JointSpeedDS)                   \
    X(JointCommonData, JointPosP)                      \
    X(JointCommonData, JointPosI)                      \
    X(JointCommonData, JointPosD)                      \
    X(JointCommonData, JointPosDS)                     \
    X(RobotDiagnosis, armCanbusStatus)                 \
    X(RobotDiagnosis, armPowerCurrent)                 \
    X(RobotDiagnosis, armPowerVoltage)                 \
    X(RobotDiagnosis, armPowerStatus)                  \
    X(RobotDiagnosis, contorllerTemp)                  \
    X(RobotDiagnosis, contorllerHumidity)              \
    X(RobotDiagnosis, remoteHalt)                      \
    X(RobotDiagnosis, softEmergency)                   \
    X(RobotDiagnosis, remoteEmergency)                 \
    X(RobotDiagnosis, robotCollision)                  \
    X(RobotDiagnosis, forceControlMode)                \
    X(RobotDiagnosis, brakeStuats)                     \
    X(RobotDiagnosis, robotEndSpeed)                   \
    X(RobotDiagnosis, robotMaxAcc)                     \
    X(RobotDiagnosis, orpeStatus)                      \
    X(RobotDiagnosis, enableReadPose)                  \
    X(RobotDiagnosis, robotMountingPoseChanged)        \
    X(RobotDiagnosis, encoderErrorStatus)              \
    X(RobotDiagnosis, staticCollisionDetect)           \
    X(RobotDiagnosis, jointCollisionDetect)            \
    X(RobotDiagnosis, encoderLinesError)               \
    X(RobotDiagnosis, jointErrorStatus)                \
    X(RobotDiagnosis, singularityOverSpeedAlarm)       \
    X(RobotDiagnosis, robotCurrentAlarm)               \
    X(RobotDiagnosis, toolIoError)                     \
    X(RobotDiagnosis, robotMountingPoseWarning)        \
    X(RobotDiagnosis, macTargetPosBufferSize)          \
    X(RobotDiagnosis, macTargetPosDataSize)            \
    X(RobotDiagnosis, macDataInterruptWarning)         \
    X(RobotGravityComponent, x)                        \
    X(RobotGravityComponent, y)                        \
    X(RobotGravityComponent, z)                        \
    X(RobotSafetyConfig, robotReducedConfigJointSpeed) \
    X(RobotSafetyConfig, robotReducedConfigTcpSpeed)   \
    X(RobotSafetyConfig, robotReducedConfigTcpForce)   \
    X(RobotSafetyConfig, robotReducedConfigMomentum)   \
    X(RobotSafetyConfig, robotReducedConfigPower)      \
    X(RobotSafetyConfig, robotSafeguradResetConfig)    \
    X(RobotSafetyConfig, robotOperationalModeConfig)   \
    X(OrpeSafetyStatus, orpePause)                     \
    X(OrpeSafetyStatus, orpeStop)                      \
    X(OrpeSafetyStatus, orpeError)                     \
    X(OrpeSafetyStatus, systemEmergencyStop)           \
    X(OrpeSafetyStatus, reducedModeError)              \
    X(OrpeSafetyStatus, safetyguardResetSucc)          \
    X(JointVersion, hwVersion)                         \
    X(JointVersion, swVersion)                         \
    X(RobotDevInfo, type)                              \
    X(RobotDevInfo, revision)                          \
    X(RobotDevInfo, manuID)                            \
    X(RobotDevInfo, jointType)                         \
    X(RobotDevInfo, jointVer)                          \
    X(RobotDevInfo, desc)                              \
    X(RobotDevInfo, jointProductID)                    \
    X(RobotDevInfo, slaveDevVersion)                   \
    X(RobotDevInfo, extendIoBoardVersion)              \
    X(RobotDiagnosisIODesc, addr)                      \
    X(RobotDiagnosisIODesc, value)                     \
    X(RobotDiagnosisIODesc, type)                      \
    X(RobotAnalogIODesc, addr)                         \
    X(RobotAnalogIODesc, value)                        \
    X(RobotAnalogIODesc, type)                         \
    X(RobotIoDesc, ioId)                               \
    X(RobotIoDesc, ioType)                             \
    X(RobotIoDesc, ioName)                             \
    X(RobotIoDesc, ioAddr)                             \
    X(RobotIoDesc, ioValue)                            \
    X(IK_SOLUTIONS, solutions)                         \
    X(IK_SOLUTIONS, count)                             \
    X(RS_ROBOT_EVENT_INFO, eventType)                  \
    X(RS_ROBOT_EVENT_INFO, eventCode)                  \
    X(RS_ROBOT_EVENT_INFO, eventContent)               \
    X(RS_ROBOT_EVENT_INFO, eventContentLength)
