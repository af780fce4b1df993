// Commands of the kvdata tool that live with the dataset library's parts.
// Each takes the arguments after its command word and returns the exit
// status: 0 done, 1 failed (nothing half-written left), 2 bad command line.
#pragma once

int KvdataContour(int argc, char** argv);
int KvdataNorthline(int argc, char** argv);
int KvdataXyz(int argc, char** argv);
