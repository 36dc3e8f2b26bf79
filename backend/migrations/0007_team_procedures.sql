-- The sales team, the day's work and the work on one business.

-- Every new account starts with a team of its own, which it owns.
create function private.create_personal_team() returns trigger
  language plpgsql security definer set search_path = ''
  as $$
declare
  team uuid;
  shown text := coalesce(nullif(btrim(new.raw_user_meta_data ->> 'display_name'), ''),
                         nullif(split_part(new.email, '@', 1), ''), 'Χρήστης');
begin
  insert into public.teams (name) values (shown) returning id into team;
  insert into public.team_members (team_id, user_id, display_name, role) values (team, new.id, shown, 'owner');
  return null;
end
$$;
create trigger personal_team after insert on auth.users
  for each row execute function private.create_personal_team();

create function public.database_ping() returns boolean
  language sql stable
  as $$ select true $$;

create function public.current_team_interests() returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    select coalesce(jsonb_agg(category_id order by category_id), '[]')
    from private.team_interests where team_id = private.require_team()
  $$;

create function public.set_team_interests(p_category_ids uuid[]) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  team uuid := private.require_owner();
begin
  delete from private.team_interests where team_id = team;
  insert into private.team_interests (team_id, category_id)
  select distinct team, c from unnest(coalesce(p_category_ids, '{}')) c;
end
$$;

create function public.set_daily_call_goal(p_goal integer) returns void
  language plpgsql security definer set search_path = ''
  as $$
begin
  if p_goal is null or p_goal not between 1 and 500 then
    raise exception 'The goal must be from 1 to 500' using errcode = '22023';
  end if;
  update public.teams set daily_call_goal = p_goal where id = private.require_owner();
end
$$;

-- Invitation codes: eight characters that cannot be mistaken for one
-- another, valid for seven days and for one person.
create function public.create_team_invite() returns text
  language plpgsql security definer set search_path = ''
  as $$
declare
  team uuid := private.require_owner();
  alphabet constant text := 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
  random bytea := uuid_send(gen_random_uuid());
  code text := '';
  i integer;
begin
  foreach i in array array[0, 1, 2, 3, 4, 5, 10, 11] loop
    code := code || substr(alphabet, get_byte(random, i) % 32 + 1, 1);
  end loop;
  insert into private.team_invites (code, team_id, created_by, expires_at)
  values (code, team, auth.uid(), now() + interval '7 days');
  return code;
end
$$;

create function public.accept_team_invite(p_code text) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  me uuid := private.caller();
  invite private.team_invites;
  shown text;
begin
  update private.team_invites
     set used_by = me, used_at = now()
   where code = upper(btrim(p_code)) and used_at is null and expires_at > now()
  returning * into invite;
  if invite.code is null then
    raise exception 'Invalid or expired invitation code' using errcode = 'P0001';
  end if;
  select coalesce(nullif(btrim(raw_user_meta_data ->> 'display_name'), ''), split_part(email, '@', 1), 'Χρήστης')
    into shown from auth.users where id = me;
  insert into public.team_members (team_id, user_id, display_name)
  values (invite.team_id, me, coalesce(shown, 'Χρήστης'))
  on conflict (team_id, user_id) do update set created_at = now();
end
$$;

create function public.remove_team_member(p_member_id uuid) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  member public.team_members;
begin
  perform private.caller();
  select * into member from public.team_members where id = p_member_id;
  if member.id is null or not private.is_owner(member.team_id) then
    raise exception 'Only the team owner may remove members' using errcode = '42501';
  end if;
  if member.user_id = auth.uid() then
    raise exception 'The owner cannot remove themselves' using errcode = '22023';
  end if;
  delete from public.team_members where id = p_member_id;
end
$$;

-- Businesses that are a member's own work: assigned to them, or, when the
-- team assigned nobody, last called or changed by them.
create function private.is_mine(p_status public.business_status, p_user uuid) returns boolean
  language sql stable
  as $$
    select coalesce((select a.user_id = p_user from public.business_assignments a
                     where a.team_id = p_status.team_id and a.business_id = p_status.business_id),
                    p_status.last_called_by = p_user or p_status.updated_by = p_user, false)
  $$;

create function public.my_day() returns jsonb
  language sql stable security definer set search_path = ''
  as $$
    with me as (select private.caller() as id, private.require_team() as team),
    week as (select date_trunc('week', now() at time zone 'Europe/Athens') at time zone 'Europe/Athens' as start)
    select jsonb_build_object(
      'display_name', (select m.display_name from public.team_members m, me
                        where m.team_id = me.team and m.user_id = me.id),
      'goal', (select t.daily_call_goal from public.teams t, me where t.id = me.team),
      'calls_today', (select count(*) from public.call_log c, me
                       where c.team_id = me.team and c.user_id = me.id
                         and c.created_at >= private.today()::timestamp at time zone 'Europe/Athens'),
      'clients_week', (select count(*) from private.status_changes h, me, week
                        where h.team_id = me.team and h.user_id = me.id and h.new_status = 'client'
                          and h.at >= week.start),
      'won_value_week', (select coalesce(sum(s.deal_value), 0) from public.business_status s, me, week
                          where s.team_id = me.team and s.updated_by = me.id and s.deal_stage = 'won'
                            and s.updated_at >= week.start))
  $$;

-- Today's appointments, overdue call-backs and today's call-backs of the
-- caller's own businesses.
create function public.today_agenda()
  returns table (kind text, due timestamptz, business_id uuid, name text, category text, area text,
                 lat double precision, lng double precision, phone text, address text, note text)
  language sql stable
  as $$
    with me as (select private.caller() as id, private.require_team() as team),
    items as (
      select case when (s.appointment_at at time zone 'Europe/Athens')::date = private.today() then 'appointment'
                  when s.callback_date < private.today() then 'overdue' else 'callback' end as kind,
             case when (s.appointment_at at time zone 'Europe/Athens')::date = private.today() then s.appointment_at
                  else s.callback_date::timestamp at time zone 'Europe/Athens' end as due,
             case when (s.appointment_at at time zone 'Europe/Athens')::date = private.today() then s.appointment_note else s.notes end as note,
             s.business_id
      from public.business_status s, me
      where s.team_id = me.team and private.is_mine(s, me.id)
        and ((s.appointment_at at time zone 'Europe/Athens')::date = private.today()
             or s.callback_date <= private.today() and s.status = 'open')
    )
    select i.kind, i.due, b.id, b.name, c.name, a.name, b.lat, b.lng,
           coalesce(nullif(btrim(s.corrected_phone), ''), b.phone), b.address, i.note
    from items i
    join public.businesses b on b.id = i.business_id
    join public.categories c on c.id = b.category_id
    join public.areas a on a.id = b.area_id
    join public.business_status s on s.business_id = b.id and s.team_id = (select team from me)
    order by case i.kind when 'overdue' then 0 when 'callback' then 1 else 2 end, i.due, b.name
  $$;

create function public.appointments_for_route(p_day date)
  returns table (business_id uuid, name text, due timestamptz, address text, lat double precision,
                 lng double precision)
  language sql stable
  as $$
    select b.id, b.name, s.appointment_at, b.address, b.lat, b.lng
    from public.business_status s
    join public.businesses b on b.id = s.business_id
    where s.team_id = (select private.require_team())
      and private.is_mine(s, (select private.caller()))
      and (s.appointment_at at time zone 'Europe/Athens')::date = p_day
    order by s.appointment_at
  $$;

-- Puts back the status fields a change wrote, but only while they still hold
-- what that change wrote: nobody changed the business since. Only the
-- thirteen status fields are touched.
create function public.undo_business_change(p_id uuid, p_team uuid, p_expected jsonb, p_before jsonb)
  returns boolean
  language plpgsql
  as $$
declare
  fields constant text[] := array['status', 'notes', 'callback_date', 'corrected_phone', 'last_called_by',
    'last_called_at', 'contact_name', 'contact_phone', 'contact_role', 'appointment_at', 'appointment_note',
    'deal_stage', 'deal_value'];
  current public.business_status;
  expected jsonb;
  restored public.business_status;
  field text;
begin
  perform private.caller();
  if jsonb_typeof(p_expected) is distinct from 'object' or jsonb_typeof(p_before) is distinct from 'object' then
    raise exception 'Expected and earlier values must be objects' using errcode = '22023';
  end if;
  -- The row rules make another team's row invisible here.
  select * into current from public.business_status where business_id = p_id and team_id = p_team for update;
  if not found then
    return false;
  end if;
  expected := to_jsonb(jsonb_populate_record(current, p_expected));
  foreach field in array fields loop
    if p_expected ? field and (to_jsonb(current) -> field) is distinct from (expected -> field) then
      return false;
    end if;
  end loop;
  restored := jsonb_populate_record(current, (select coalesce(jsonb_object_agg(key, value), '{}')
                                               from jsonb_each(p_before) where key = any (fields)));
  update public.business_status
     set status = coalesce(restored.status, 'open'), notes = restored.notes,
         callback_date = restored.callback_date, corrected_phone = restored.corrected_phone,
         last_called_by = restored.last_called_by, last_called_at = restored.last_called_at,
         contact_name = restored.contact_name, contact_phone = restored.contact_phone,
         contact_role = restored.contact_role, appointment_at = restored.appointment_at,
         appointment_note = restored.appointment_note, deal_stage = restored.deal_stage,
         deal_value = restored.deal_value
   where business_id = p_id and team_id = p_team;
  return true;
end
$$;

create function public.business_history(p_business_id uuid)
  returns table (at timestamptz, kind text, who text, outcome text, note text, old_status text, new_status text)
  language sql stable security definer set search_path = ''
  as $$
    with team as (select private.require_team() as id)
    select * from (
      select c.created_at, 'call', m.display_name, c.outcome, c.note, null, null
      from public.call_log c cross join team
      left join public.team_members m on m.team_id = c.team_id and m.user_id = c.user_id
      where c.business_id = p_business_id and c.team_id = team.id
      union all
      select h.at, 'status', m.display_name, null, null, h.old_status, h.new_status
      from private.status_changes h cross join team
      left join public.team_members m on m.team_id = h.team_id and m.user_id = h.user_id
      where h.business_id = p_business_id and h.team_id = team.id
    ) events (at, kind, who, outcome, note, old_status, new_status)
    order by at desc
    limit 200
  $$;

create function public.business_assignments_view(p_mine_only boolean default false)
  returns table (business_id uuid, business_name text, user_id uuid, display_name text, status text,
                 callback_date date, appointment_at timestamptz, notes text)
  language sql stable
  as $$
    select a.business_id, b.name, a.user_id, m.display_name, coalesce(s.status, 'open'), s.callback_date,
           s.appointment_at, s.notes
    from public.business_assignments a
    join public.businesses b on b.id = a.business_id
    left join public.team_members m on m.team_id = a.team_id and m.user_id = a.user_id
    left join public.business_status s on s.business_id = a.business_id and s.team_id = a.team_id
    where a.team_id = (select private.require_team())
      and (not p_mine_only or a.user_id = (select private.caller()))
    order by a.business_id
  $$;

create function public.set_business_assignee(p_business_id uuid, p_user_id uuid) returns void
  language plpgsql security definer set search_path = ''
  as $$
declare
  team uuid := private.require_owner();
begin
  if p_user_id is null then
    delete from public.business_assignments where team_id = team and business_id = p_business_id;
    return;
  end if;
  if not exists (select from public.team_members where team_id = team and user_id = p_user_id) then
    raise exception 'The assignee is not a member of the team' using errcode = '22023';
  end if;
  insert into public.business_assignments (team_id, business_id, user_id, assigned_by)
  values (team, p_business_id, p_user_id, auth.uid())
  on conflict (team_id, business_id)
    do update set user_id = excluded.user_id, assigned_by = excluded.assigned_by, assigned_at = now();
end
$$;

create function private.similar_names(a text, b text) returns boolean
  language sql stable
  as $$ select extensions.similarity(private.fold(a), private.fold(b)) >= 0.5 $$;

-- Other catalogue entries that may be the same business: the same phone, or
-- a similar name within 150 metres.
create function private.possible_twins(p_business uuid)
  returns setof public.businesses
  language sql stable
  as $$
    select o.* from public.businesses b
    join public.businesses o on o.id <> b.id and o.merged_into is null
     and (o.phone = b.phone
          or o.lat between b.lat - 0.0015 and b.lat + 0.0015 and o.lng between b.lng - 0.002 and b.lng + 0.002
             and private.similar_names(o.name, b.name))
    where b.id = p_business
    limit 20
  $$;

create function public.business_quality_details(p_business_id uuid) returns jsonb
  language sql stable
  as $$
    select jsonb_build_object(
      'duplicates', coalesce((select jsonb_agg(jsonb_build_object('id', t.id, 'name', t.name, 'phone', t.phone,
                                                                  'address', t.address))
                              from private.possible_twins(p_business_id) t), '[]'),
      'reports', coalesce((select jsonb_agg(jsonb_build_object('id', r.id, 'kind', r.kind, 'note', r.note,
                                                               'resolved_at', r.resolved_at) order by r.created_at desc)
                           from public.business_reports r
                           where r.business_id = p_business_id and r.team_id = (select private.require_team())), '[]'))
  $$;

create function public.team_member_stats()
  returns table (user_id uuid, display_name text, is_owner boolean, calls integer, calls_7d integer,
                 clients integer, rejected integer, open_assigned integer)
  language sql stable security definer set search_path = ''
  as $$
    with team as (select private.require_team() as id)
    select m.user_id, m.display_name, m.role = 'owner',
           (select count(*) from public.call_log c where c.team_id = m.team_id and c.user_id = m.user_id)::integer,
           (select count(*) from public.call_log c where c.team_id = m.team_id and c.user_id = m.user_id
               and c.created_at > now() - interval '7 days')::integer,
           (select count(*) from private.status_changes h where h.team_id = m.team_id and h.user_id = m.user_id
               and h.new_status = 'client')::integer,
           (select count(*) from private.status_changes h where h.team_id = m.team_id and h.user_id = m.user_id
               and h.new_status = 'rejected')::integer,
           (select count(*) from public.area_assignments aa
              join public.businesses b on b.area_id = aa.area_id and b.merged_into is null and not b.do_not_call
              left join public.business_status s on s.business_id = b.id and s.team_id = m.team_id
             where aa.member_id = m.id and coalesce(s.status, 'open') = 'open')::integer
    from public.team_members m, team
    where m.team_id = team.id
    order by m.display_name
  $$;

-- Per area: the team's businesses (within its categories), how many it
-- approached, won and lost, and who works the area.
create function public.team_area_coverage()
  returns table (area_id uuid, area_name text, total integer, touched integer, clients integer,
                 rejected integer, assigned_to text)
  language sql stable
  as $$
    with counts as (
      select f.area_id, count(*) as total,
             count(*) filter (where f.status <> 'open' or f.last_called_at is not null) as touched,
             count(*) filter (where f.status = 'client') as clients,
             count(*) filter (where f.status = 'rejected') as rejected
      from private.team_businesses(null, null, null, null, '{}', '{}', true, '{}', '{}', '{}', false, '{}', '{}') f
      group by f.area_id
    )
    select a.id, a.name, c.total::integer, c.touched::integer, c.clients::integer, c.rejected::integer,
           (select string_agg(m.display_name, ', ' order by m.display_name)
              from public.area_assignments aa join public.team_members m on m.id = aa.member_id
             where aa.area_id = a.id and aa.team_id = (select private.require_team()))
    from counts c join public.areas a on a.id = c.area_id
    order by a.name
  $$;

create function public.team_daily_stats(p_days integer)
  returns table (day date, user_id uuid, display_name text, calls integer, clients integer, rejected integer)
  language sql stable security definer set search_path = ''
  as $$
    with team as (select private.require_team() as id),
    since as (select private.today() - (least(greatest(coalesce(p_days, 14), 1), 90) - 1) as day),
    events as (
      select (c.created_at at time zone 'Europe/Athens')::date as day, c.user_id, 1 as calls, 0 as clients,
             0 as rejected
      from public.call_log c, team, since
      where c.team_id = team.id and c.created_at >= since.day::timestamp at time zone 'Europe/Athens'
      union all
      select (h.at at time zone 'Europe/Athens')::date, h.user_id, 0,
             (h.new_status = 'client')::integer, (h.new_status = 'rejected')::integer
      from private.status_changes h, team, since
      where h.team_id = team.id and h.at >= since.day::timestamp at time zone 'Europe/Athens'
        and h.new_status in ('client', 'rejected') and h.user_id is not null
    )
    select e.day, e.user_id, coalesce(m.display_name, '—'), sum(e.calls)::integer, sum(e.clients)::integer,
           sum(e.rejected)::integer
    from events e cross join team
    left join public.team_members m on m.team_id = team.id and m.user_id = e.user_id
    group by e.day, e.user_id, m.display_name
    order by e.day, m.display_name
  $$;

create function public.team_pipeline()
  returns table (deal_stage text, deals integer, total numeric)
  language sql stable
  as $$
    select s.deal_stage, count(*)::integer, coalesce(sum(s.deal_value), 0)
    from public.business_status s
    where s.team_id = (select private.require_team()) and s.deal_stage is not null
    group by s.deal_stage
    order by array_position(array['lead', 'offer', 'negotiation', 'won', 'lost'], s.deal_stage)
  $$;

-- Google look-ups are limited per user and day; the answer is what is left.
create function public.register_google_lookup(p_business_id uuid) returns integer
  language plpgsql security definer set search_path = ''
  as $$
declare
  daily_limit constant integer := 100;
  used_now integer;
begin
  perform private.caller();
  if not exists (select from public.businesses where id = p_business_id) then
    raise exception 'No such business' using errcode = '22023';
  end if;
  insert into private.daily_usage (user_id, kind, day, used)
  values (auth.uid(), 'google_lookup', private.today(), 1)
  on conflict (user_id, kind, day) do update set used = private.daily_usage.used + 1
    where private.daily_usage.used < daily_limit
  returning used into used_now;
  if used_now is null then
    raise exception 'Daily Google lookup limit reached' using errcode = 'P0001';
  end if;
  return daily_limit - used_now;
end
$$;

create function public.set_google_place_id(p_business_id uuid, p_place_id text) returns void
  language plpgsql security definer set search_path = ''
  as $$
begin
  perform private.require_team();
  if p_place_id is null or char_length(p_place_id) not between 10 and 300 or p_place_id !~ '^[A-Za-z0-9_-]+$' then
    raise exception 'Not a place id' using errcode = '22023';
  end if;
  update public.businesses set google_place_id = p_place_id where id = p_business_id;
end
$$;
