#!/usr/bin/python3
"""A second, independent client of the remote-access contract: Debian's
grpcio with stubs that Debian's protoc and grpc_python_plugin generate into
the build tree. Usage: remote_client.py STUB_DIR PORT < calls.json

Reads a JSON list of calls and prints a JSON list of answers, one per call:
  {"op": "get", "key": K}                 Get through the generated stub
  {"op": "set", "key": K, "value": V}     Set; V is {"bool"|"int"|"float"|"string": x}, or absent
  {"op": "route", "route": R, "stream": B} an empty request on route R, raw bytes back
  {"op": "raw", "route": R, "hex": H}     the request bytes H on route R, raw bytes back
  {"op": "route", "route": R, "stream": true, "take": N}
                                          a stream: waits for its headers, reads N
                                          messages, then cancels; "items" holds the
                                          field numbers of each message
An answer holds "code" (the status number), "message", "details" (whether
the status carried error details), and for a Get "has_unit", "unit",
"value", "min", "max"; raw calls give "fields", the field numbers of the
answer's bytes in wire order.
"""
import json
import math
import sys

sys.path.insert(0, sys.argv[1])
import grpc  # noqa: E402
import orvanta_remote_pb2 as pb  # noqa: E402
import orvanta_remote_pb2_grpc as rpc  # noqa: E402

TIMEOUT_S = 20


def value_of(message):
    kind = message.WhichOneof("kind")
    if kind is None:
        return None
    v = getattr(message, kind)
    if isinstance(v, float) and not math.isfinite(v):
        v = str(v)
    return {kind.replace("_value", ""): v}


def make_value(wanted):
    value = pb.Value()
    kind, x = next(iter(wanted.items()))
    if kind == "float" and isinstance(x, str):
        x = float(x)
    setattr(value, kind + "_value", x)
    return value


def read_varint(data, i):
    shift = result = 0
    while True:
        b = data[i]
        i += 1
        result |= (b & 0x7F) << shift
        shift += 7
        if not b & 0x80:
            return result, i


def field_numbers(data):
    """The top-level field numbers of a serialized message, in wire order."""
    numbers, i = [], 0
    while i < len(data):
        tag, i = read_varint(data, i)
        number, wire = tag >> 3, tag & 7
        numbers.append(number)
        if wire == 0:
            _, i = read_varint(data, i)
        elif wire == 1:
            i += 8
        elif wire == 2:
            length, i = read_varint(data, i)
            i += length
        elif wire == 5:
            i += 4
        else:
            raise ValueError("wire type %d" % wire)
    return numbers


def refusal(error):
    trailing = dict(error.trailing_metadata() or ())
    return {"code": error.code().value[0], "message": error.details() or "",
            "details": "grpc-status-details-bin" in trailing}


def call(channel, stub, c):
    op = c["op"]
    try:
        if op == "get":
            r = stub.Get(pb.GetRequest(key=c["key"]), timeout=TIMEOUT_S)
            return {"code": 0, "message": "", "details": False, "key": r.key,
                    "has_unit": r.HasField("unit"), "unit": r.unit,
                    "value": value_of(r.value) if r.HasField("value") else None,
                    "min": value_of(r.min) if r.HasField("min") else None,
                    "max": value_of(r.max) if r.HasField("max") else None}
        if op == "set":
            request = pb.SetRequest(key=c["key"])
            if "value" in c:
                request.value.CopyFrom(make_value(c["value"]))
            stub.Set(request, timeout=TIMEOUT_S)
            return {"code": 0, "message": "", "details": False}
        identity = lambda b: b  # noqa: E731
        body = bytes.fromhex(c.get("hex", ""))
        if c.get("stream"):
            responses = channel.unary_stream(c["route"], request_serializer=identity,
                                             response_deserializer=identity)(body, timeout=TIMEOUT_S)
            if "take" not in c:
                items = list(responses)
                return {"code": 0, "message": "", "details": False, "items": len(items)}
            responses.initial_metadata()
            items = [field_numbers(next(responses)) for _ in range(c["take"])]
            responses.cancel()
            return {"code": 0, "message": "", "details": False, "items": items}
        answer = channel.unary_unary(c["route"], request_serializer=identity,
                                     response_deserializer=identity)(body, timeout=TIMEOUT_S)
        return {"code": 0, "message": "", "details": False, "fields": field_numbers(answer),
                "bytes": len(answer)}
    except grpc.RpcError as error:
        return refusal(error)


def main():
    calls = json.load(sys.stdin)
    with grpc.insecure_channel("127.0.0.1:%s" % sys.argv[2]) as channel:
        stub = rpc.OrvantaSystemStub(channel)
        answers = [call(channel, stub, c) for c in calls]
    json.dump(answers, sys.stdout)


if __name__ == "__main__":
    main()
