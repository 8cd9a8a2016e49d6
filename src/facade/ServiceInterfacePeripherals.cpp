// ServiceInterface: board and tool I/O, conveyor tracking, seam tracking,
// recognition and force control.


#include <sstream>

#include "facade/FacadeDebugOutput.h"
#include "facade/ServiceInterfaceInternal.h"
#include "facade/ServiceInterfaceImpl.h"
#include "services/ForceControl.h"
#include "services/RobotConveyorTrack.h"
#include "services/RobotIoService.h"
#include "services/robotOtherService.h"

using namespace verivovarov7::detail;

using namespace movri_robot_namespace;

// ---- I/O ----

int ServiceInterface::robotServiceGetBoardIOConfig(const std::vector<RobotIoType>& ioTypes,
                                                   std::vector<RobotIoDesc>& ioConfig) {
    // The facade keeps no I/O state of its own: this and each I/O method below hand their
    // arguments to the I/O service unchanged and return that service's status code as their
    // result.
    return m_impl->m_robotIoService->getBoardIOConfig(ioTypes, ioConfig);
}
// Unlike the configuration query above, this overload takes the type list by value, so the
// caller's vector is copied on each call; the readings are written into ioStatus.
int ServiceInterface::robotServiceGetBoardIOStatus(std::vector<RobotIoType> ioTypes,
                                                   std::vector<RobotIoDesc>& ioStatus) {
    return m_impl->m_robotIoService->getBoardIOStatus(ioTypes, ioStatus);
}
// There is an overload by address here and one by name below; the value is a double for every I/O
// type, so a digital output is also set with a number.
int ServiceInterface::robotServiceSetBoardIOStatus(RobotIoType ioType, int addr, double value) {
    return m_impl->m_robotIoService->setBoardIOStatus(ioType, addr, value);
}
int ServiceInterface::robotServiceGetBoardIOStatus(RobotIoType ioType, int addr, double& value) {
    return m_impl->m_robotIoService->getBoardIOStatus(ioType, addr, value);
}
// Only the by-name setter writes a trace line, and it builds the text only while debug output is
// enabled, so a disabled trace costs one check per call.
int ServiceInterface::robotServiceSetBoardIOStatus(RobotIoType ioType, std::string name, double value) {
    if (FacadeDebugOutput::enabled()) {
        std::ostringstream text;
        text << "robotServiceSetBoardIOStatus type : " << static_cast<int>(ioType) << " name : " << name
             << " value : " << value;
        FacadeDebugOutput::line(text.str());
    }
    return m_impl->m_robotIoService->setBoardIOStatus(ioType, name, value);
}
// The by-name read reports through the value reference; its return code is the I/O service's own.
int ServiceInterface::robotServiceGetBoardIOStatus(RobotIoType ioType, std::string name, double& value) {
    return m_impl->m_robotIoService->getBoardIOStatus(ioType, name, value);
}
// The voltage type and the digital I/O types can be set one at a time here, or together through
// robotServiceSetToolPowerTypeAndDigitalIOType.
int ServiceInterface::robotServiceSetToolPowerVoltageType(ToolPowerType type) {
    return m_impl->m_robotIoService->setToolPowerVoltageType(type);
}
int ServiceInterface::robotServiceGetToolPowerVoltageType(ToolPowerType& type) {
    return m_impl->m_robotIoService->getToolPowerVoltageType(type);
}
int ServiceInterface::robotServiceSetToolDigitalIOType(ToolDigitalIOAddr addr, ToolIOType type) {
    return m_impl->m_robotIoService->setToolDigitalIOType(addr, type);
}
int ServiceInterface::robotServiceGetToolPowerVoltageStatus(double& voltage) {
    return m_impl->m_robotIoService->getToolPowerVoltageStatus(voltage);
}
// Sends the power type and the types of tool digital I/O 0 to 3 as one request.
int ServiceInterface::robotServiceSetToolPowerTypeAndDigitalIOType(ToolPowerType type, ToolIOType io0,
                                                                   ToolIOType io1, ToolIOType io2, ToolIOType io3) {
    return m_impl->m_robotIoService->setToolPowerTypeAndDigitalIOType(type, io0, io1, io2, io3);
}
int ServiceInterface::robotServiceGetAllToolDigitalIOStatus(std::vector<RobotIoDesc>& ioStatus) {
    return m_impl->m_robotIoService->getAllToolDigitalIOStatus(ioStatus);
}
int ServiceInterface::robotServiceGetAllToolAIStatus(std::vector<RobotIoDesc>& ioStatus) {
    return m_impl->m_robotIoService->getAllToolAIStatus(ioStatus);
}
int ServiceInterface::robotServiceSetToolDOStatus(ToolDigitalIOAddr addr, IO_STATUS status) {
    return m_impl->m_robotIoService->setToolDOStatus(addr, status);
}
// Same as the address overload, except that the output is picked by name.
int ServiceInterface::robotServiceSetToolDOStatus(std::string name, IO_STATUS status) {
    return m_impl->m_robotIoService->setToolDOStatus(name, status);
}
// Forwards to the service's by-name tool I/O reader; the reading lands in value.
int ServiceInterface::robotServiceGetToolIoStatus(std::string name, double& value) {
    return m_impl->m_robotIoService->getToolIoStatusByName(name, value);
}

// ---- Peripherals ----

int ServiceInterface::robotServiceSetConveyorEncoderReset() {
    // The conveyor methods go to the conveyor tracking service, and so do the camera calibration
    // and the tool setup below; the facade does not check any distance, velocity, direction or
    // count.
    return m_impl->m_robotConveyorTrack->setConveyorEncoderReset();
}
int ServiceInterface::robotServiceSetConveyorStartup() {
    return m_impl->m_robotConveyorTrack->setConveyorStartup();
}
int ServiceInterface::robotServiceSetConveyorStop() {
    return m_impl->m_robotConveyorTrack->setConveyorStop();
}
int ServiceInterface::robotServiceSetConveyorDir(int direction) {
    return m_impl->m_robotConveyorTrack->setConveyorDir(direction);
}
int ServiceInterface::robotServiceSetRobotCameraCalib(const ToolInEndDesc& cameraCalib) {
    return m_impl->m_robotConveyorTrack->setRobotCameraCalib(cameraCalib);
}
int ServiceInterface::robotServiceSetConveyorVelc(double velocity) {
    return m_impl->m_robotConveyorTrack->setConveyorVelc(velocity);
}
// The encoder count is passed by const reference straight to the service.
int ServiceInterface::robotServiceSetEncoderValPerMeter(const uint32_t& countsPerMeter) {
    return m_impl->m_robotConveyorTrack->setEncoderValPerMeter(countsPerMeter);
}
int ServiceInterface::robotServiceSetStartWindowUpstream(double distance) {
    return m_impl->m_robotConveyorTrack->setStartWindowUpstream(distance);
}
int ServiceInterface::robotServiceSetStartWindowDownstream(double distance) {
    return m_impl->m_robotConveyorTrack->setStartWindowDownstream(distance);
}
int ServiceInterface::robotServiceSetConveyorTrackDownstream(double distance) {
    return m_impl->m_robotConveyorTrack->setConveyorTrackDownstream(distance);
}
// Queues one object pose with its number on the conveyor tracking queue.
int ServiceInterface::robotServiceAppendObject2ConveyorTrackQueue(const Pos& position, const Ori& orientation,
                                                                  uint32_t number) {
    return m_impl->m_robotConveyorTrack->appendObject2ConveyorTrackQueue(position, orientation, number);
}
// Enabling is a separate call from the configuration setters above; the facade does not check that
// they were made first.
int ServiceInterface::robotServiceEnableConveyorTrack() {
    return m_impl->m_robotConveyorTrack->enableConveyorTrack();
}
int ServiceInterface::robotServiceGetConveyorEncoderVal(int& value) {
    return m_impl->m_robotConveyorTrack->getConveyorEncoderVal(value);
}
int ServiceInterface::robotServiceSetRobotConveyorTrackMaxVelc(double velocity) {
    return m_impl->m_robotConveyorTrack->setRobotConveyorTrackMaxVelc(velocity);
}
int ServiceInterface::robotServiceSetRobotConveyorTrackMaxAcc(double acceleration) {
    return m_impl->m_robotConveyorTrack->setRobotConveyorTrackMaxAcc(acceleration);
}
int ServiceInterface::robotServiceSetRobotConveyorSystemDelay(double delay) {
    return m_impl->m_robotConveyorTrack->setRobotConveyorSystemDelay(delay);
}
// This tool goes to the conveyor tracking service, not to the I/O service that handles tool power
// and tool digital I/O.
int ServiceInterface::robotServiceSetRobotTool(const ToolInEndDesc& tool) {
    return m_impl->m_robotConveyorTrack->setRobotTool(tool);
}
// The recognition and seam tracking parameters are handled by the other-service object, not by the
// conveyor service.
int ServiceInterface::robotServiceSetRobotRecognitionParam(const RobotRecongnitionParam& param) {
    return m_impl->m_robotOtherService->setRobotRecognitionParam(param);
}
// kind selects which set of recognition parameters is read into param.
int ServiceInterface::robotServiceGetRobotRecognitionParam(int kind, RobotRecongnitionParam& param) {
    return m_impl->m_robotOtherService->getRobotRecognitionParam(kind, param);
}
int ServiceInterface::robotServiceSetSeamTrackingParameters(const SeamTracking& seamTracking) {
    return m_impl->m_robotOtherService->setSeamTrackingParameters(seamTracking);
}
int ServiceInterface::robotServiceGetSeamTrackingParameters(SeamTracking& seamTracking) {
    return m_impl->m_robotOtherService->getSeamTrackingParameters(seamTracking);
}
// The force control setters take a raw array and pass the pointer on as given; the facade checks
// neither its length nor whether it is null.
int ServiceInterface::robotServiceSetForceDeviation(double* values) {
    return m_impl->m_forceControl->SetForceDeviation(values);
}
int ServiceInterface::robotServiceSetForceMaxValue(double* values) {
    return m_impl->m_forceControl->SetForceMaxValue(values);
}
int ServiceInterface::robotServiceSetForceControlStiffness(double* values) {
    return m_impl->m_forceControl->SetForceControlStiffness(values);
}
int ServiceInterface::robotServiceSetForceControlDamp(double* values) {
    return m_impl->m_forceControl->SetForceControlDamp(values);
}
int ServiceInterface::robotServiceSetForceControlMass(double* values) {
    return m_impl->m_forceControl->SetForceControlMass(values);
}
// The zero calibration takes no arguments and returns the force control service's status.
int ServiceInterface::robotServiceForceControlCalibrationZero() {
    return m_impl->m_forceControl->forceControlCalibrationZero();
}
